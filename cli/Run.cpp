#include "cli/Run.h"

#include "cli/Batch.h"
#include "cli/Console.h"
#include "cli/ThinFile.h"
#include "platform/raster/Bitmap.h"
#include "platform/system/MemoryLimit.h"

ExitStatus Run(const Options& options) {
    platform::SetMaxPixelBytes(
        options.maxMemory.value_or(platform::MaxPixelBytesFor(platform::PhysicalMemoryBytes())));
    Console console;
    if (!options.outputDir.empty()) return RunBatch(options, console);
    const std::string& output = options.output;
    const OutputFormat format = options.format.value_or(OutputFormatOfFile(output));
    return ThinFile({options.inputs.front(), output, format, false, false, options.graph}, options,
                    console);
}
