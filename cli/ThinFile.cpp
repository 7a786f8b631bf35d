#include "cli/ThinFile.h"

#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "app/engine/Binarize.h"
#include "app/engine/Pruning.h"
#include "app/engine/Thinning.h"
#include "cli/CleanUp.h"
#include "cli/LoadInput.h"
#include "cli/SavePicture.h"
#include "cli/SaveVectors.h"
#include "cli/StandardStream.h"
#include "cli/StepClock.h"
#include "cli/Texts.h"
#include "cli/ThinningWatch.h"
#include "image/Cimg.h"
#include "platform/formats/CutShort.h"
#include "platform/formats/PictureFormat.h"
#include "platform/system/Error.h"
#include "platform/system/SafeSave.h"

namespace {

// Notes that do not stop the work. The window's note on pictures that are
// not 24-bit is for the formats the window reads; a PNG, TIFF or PBM scan
// is rarely 24-bit and nothing is amiss with it.
void WarnAboutTheInput(const Cimg& store, platform::PictureFormat format, const std::string& input,
                       Console& console) {
    const bool windowFormat =
        format == platform::PictureFormat::Bmp || format == platform::PictureFormat::Jpeg;
    if (windowFormat && !store.Is24Bit()) console.Say(input + ": " + std::string(texts::kNot24Bit));
    if (const auto cutShort = platform::CutShortWarning(*store.Bitmap(), format, input))
        console.Say("warning: " + *cutShort);
}

// Binarises, cleans, thins and prunes (with --no-thin, only binarises and
// cleans); false when memory ran out (for a bigger raster, or for a
// thread's stack), which is said plainly.
bool Thinned(Cimg& store, const FileJob& job, const Options& options, StepClock& clock,
             Console& console, std::vector<std::uint8_t>& figures) {
    try {
        BinariseAndClean(store, options, clock);
        // With --no-thin, the cleaned picture is the result.
        if (!options.thin) return true;
        const int width = store.Bitmap()->Width(), height = store.Bitmap()->Height();
        if (!job.graph.empty()) figures = FiguresOf(store);  // for the widths along branches
        const int threads = options.threads > 0 ? options.threads
                            : job.oneThread     ? 1
                                                : ThinningThreads(width, height);
        std::optional<ThinningWatch> watch;
        if (!job.inBatch) watch.emplace(console, InputName(job.input));
        const int passes = Thin(store, width, height, threads, watch ? watch->Progress() : nullptr,
                                MachinePlan(), options.edge.value_or(Edge::Neither));
        watch.reset();
        clock.Done("thinning", " (" + std::to_string(passes) + " passes)");
        if (options.prune > 0) {
            const std::uint64_t pruned = Prune(store, width, height, options.prune);
            clock.Done("prune", " (" + std::to_string(pruned) + " pixels)");
        }
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::resource_unavailable_try_again) throw;
    } catch (const platform::Error& e) {
        if (e.reason() != platform::Reason::TooLarge) throw;
        // A picture read in fewer bits that the 24-bit raster makes pass the limit.
        console.Say("not enough memory to thin " + InputName(job.input) + ": " + PastTheLimit());
        return false;
    }
    console.Say("not enough memory to thin " + InputName(job.input));
    return false;
}

// The writer's refusal of the picture itself (a PBM of colours) names the
// file and the format; the save's own errors name the file already.
std::string SaveFailure(const platform::Error& e, const FileJob& job) {
    if (e.reason() != platform::Reason::NotBlackAndWhite) return e.what();
    return "cannot write " + OutputName(job.output) + " as PBM: " + e.what();
}

ExitStatus LoadThinAndSave(const FileJob& job, const Options& options, Console& console) {
    StepClock clock(options.timings, console, job.inBatch ? InputName(job.input) + ": " : "");
    // A missing folder fails now, not after the thinning.
    try {
        if (job.output != kStandardStream) platform::CheckSaveFolder(job.output);
    } catch (const platform::Error& e) {
        console.Say(e.what());
        return kCannotSave;
    }
    platform::MemoryBudget::Share memory;  // given back after the store is gone
    // Thinning or cleaning works on the picture binarised.
    const bool blackAndWhite = options.thin || options.cleaning.asked;
    Cimg store;
    platform::PictureFormat format;
    try {
        format =
            LoadInput(job.input, store, {blackAndWhite, !job.graph.empty(), job.format}, memory);
    } catch (const platform::Error& e) {
        console.Say(e.what());
        return kCannotLoad;
    }
    clock.Done("load");
    WarnAboutTheInput(store, format, InputName(job.input), console);
    std::vector<std::uint8_t> figures;
    if (blackAndWhite && !Thinned(store, job, options, clock, console, figures)) return kCannotLoad;
    try {
        if (WantsSkeletonOutputs(job)) {
            if (!blackAndWhite) Binarize(store, kDefaultThreshold);
            SaveSkeletonOutputs(store, figures, job, options);
            clock.Done("trace");
        }
        if (!IsVectorFormat(job.format)) SavePicture(*store.Bitmap(), job.format, job.output);
    } catch (const platform::Error& e) {
        console.Say(SaveFailure(e, job));
        return kCannotSave;
    }
    clock.Done("save");
    return kSuccess;
}

}  // namespace

ExitStatus ThinFile(const FileJob& job, const Options& options, Console& console) {
    try {
        return LoadThinAndSave(job, options, console);
    } catch (const std::bad_alloc&) {
        console.Say("not enough memory to load " + InputName(job.input));
    } catch (const std::exception& e) {
        // Nothing the steps foresee; the input is named so a batch can tell.
        console.Say(InputName(job.input) + ": " + e.what());
    }
    return kCannotLoad;
}
