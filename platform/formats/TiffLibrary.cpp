/*
 * Builds the options libtiff opens a file with: a cap on each allocation, a handler that copies an
 * error into the caller's TiffMessages, and one that discards warnings.
 */
#include "platform/formats/TiffLibrary.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/system/Error.h"
#include "platform/system/Messages.h"

namespace platform {
namespace {

extern "C" {
static int KeepFirstError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto& messages = *static_cast<TiffMessages*>(user);
    // Later errors are dropped until Clear() empties the text; a message over 511 characters is
    // cut.
    if (messages.first[0] == 0)
        std::vsnprintf(messages.first.data(), messages.first.size(), format, args);
    return 1;  // handled: the library's default handler would print it
}

static int DropWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}
}

}  // namespace

TiffOptions::TiffOptions(TiffMessages& sink, std::size_t maxAllocation)
    : options_(TIFFOpenOptionsAlloc()) {
    if (options_ == nullptr) throw Error(messages::kOutOfResources, Reason::TooLarge);
    // tmsize_t is signed, so a larger limit would turn negative in the cast.
    const auto largest = static_cast<std::size_t>(INT64_MAX);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options_,
                                        static_cast<tmsize_t>(std::min(maxAllocation, largest)));
    // The opened TIFF keeps this pointer, so sink must outlive the handle, not just these options.
    TIFFOpenOptionsSetErrorHandlerExtR(options_, KeepFirstError, &sink);
    TIFFOpenOptionsSetWarningHandlerExtR(options_, DropWarning, nullptr);
}

}  // namespace platform
