#include "cli/Run.h"

#include <cstdio>
#include <new>
#include <string>
#include <system_error>

#include "app/Binarize.h"
#include "app/Texts.h"
#include "app/Thinning.h"
#include "cli/StepClock.h"
#include "image/Cimg.h"
#include "platform/raster/Error.h"
#include "platform/raster/SafeSave.h"

namespace {

void Say(const std::string& message) {
    std::fprintf(stderr, "corvanel-thin: %s\n", message.c_str());
}

// Notes that do not stop the work.
void WarnAboutTheInput(const Cimg& store, const std::string& input) {
    if (!store.Is24Bit()) Say(texts::kNot24Bit);
    const int missing = store.Bitmap()->MissingRows();
    if (missing > 0)
        Say("warning: " + input + " is cut short: " + std::to_string(missing) +
            (missing == 1 ? " row" : " rows") + " missing, filled with zeros");
}

// Binarises and thins; false when memory ran out (for a bigger raster, or
// for a thread's stack), which is said plainly.
bool Thinned(Cimg& store, StepClock& clock, const std::string& input) {
    try {
        Binarize(store, 128);
        clock.Done("binarise");
        const int width = store.Bitmap()->Width(), height = store.Bitmap()->Height();
        const int passes = Thin(store, width, height, ThinningThreads(width, height));
        clock.Done("thinning", " (" + std::to_string(passes) + " passes)");
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::resource_unavailable_try_again) throw;
    } catch (const platform::Error& e) {
        if (e.reason() != platform::Reason::TooLarge) throw;
    }
    Say("not enough memory to thin " + input);
    return false;
}

}  // namespace

ExitStatus Run(const Options& options) {
    StepClock clock(options.timings);
    // A missing folder fails now, not after the thinning.
    try {
        platform::CheckSaveFolder(options.output);
    } catch (const platform::Error& e) {
        Say(e.what());
        return kCannotSave;
    }
    Cimg store;
    if (!store.Load(options.input)) {
        Say("cannot load " + options.input + ": not a readable .bmp or .jpg picture");
        return kCannotLoad;
    }
    clock.Done("load");
    WarnAboutTheInput(store, options.input);
    if (options.thin && !Thinned(store, clock, options.input)) return kCannotLoad;
    try {
        store.Bitmap()->SaveToFile(options.output);
    } catch (const platform::Error& e) {
        Say(e.what());
        return kCannotSave;
    }
    clock.Done("save");
    return kSuccess;
}
