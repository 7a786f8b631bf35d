#include "cli/Run.h"

#include "cli/Batch.h"
#include "cli/Console.h"
#include "cli/MemoryNeed.h"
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
    const OutputFormat format = options.format.value_or(OutputFormatOfFile(output));
    return ThinFile({options.inputs.front(), output, format}, options, console);
}
