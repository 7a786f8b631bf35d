/*
 * Carries out one parsed command line: sets the memory limits, hands a batch to RunBatch, and
 * otherwise checks the single OUTPUT before ThinFile does the work. The limits come first so that
 * they hold for both ways. Each refusal here returns kUsage before ThinFile is called.
 */
#include "cli/Run.h"

#include <unistd.h>

#include "cli/Batch.h"
#include "cli/Console.h"
#include "cli/InterruptWatch.h"
#include "cli/MemoryNeed.h"
#include "cli/SameFile.h"
#include "cli/StandardStream.h"
#include "cli/ThinFile.h"
#include "platform/raster/Bitmap.h"
#include "platform/system/MemoryLimit.h"

ExitStatus Run(const Options& options) {
    const std::size_t limit = options.maxMemory.value_or(platform::DefaultMaxMemory());
    platform::SetMaxPixelBytes(limit);
    SetRunMemory(limit);
    Console console;
    if (!options.outputDir.empty()) return RunBatch(options, console);
    const std::string& output = options.output;
    if (const auto problem = OutputIsAnInput(options.inputs, {output})) {
        console.Say(*problem);
        return kUsage;
    }
    if (output == kStandardStream && !options.force && ::isatty(STDOUT_FILENO) == 1) {
        console.Say(
            "will not write a picture to a terminal; redirect standard output, or use "
            "--force");
        return kUsage;
    }
    // Declared after console, so it is destroyed first and does not outlive the console its
    // callback refers to.
    const InterruptWatch interrupts([&] { console.ClearStatus(); });
    const OutputFormat format = options.format.value_or(OutputFormatOfFile(output));
    return ThinFile({options.inputs.front(), output, format, false, false, options.graph}, options,
                    console);
}
