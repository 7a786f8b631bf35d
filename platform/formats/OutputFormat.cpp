#include "platform/formats/OutputFormat.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/system/FileName.h"

namespace {

struct FormatNames {
    OutputFormat format;
    const char* name;       // for --format
    const char* extension;  // written by a batch
    const char* otherExtension;
};

constexpr FormatNames kFormats[] = {
    {OutputFormat::Bmp, "bmp", ".bmp", ".bmp"},
    {OutputFormat::Png, "png", ".png", ".png"},
    {OutputFormat::Pbm, "pbm", ".pbm", ".pbm"},
    {OutputFormat::Tiff, "tiff", ".tif", ".tiff"},
};

}  // namespace

std::optional<OutputFormat> OutputFormatNamed(const std::string& name) {
    const auto found = std::find_if(std::begin(kFormats), std::end(kFormats),
                                    [&](const FormatNames& f) { return name == f.name; });
    if (found == std::end(kFormats)) return std::nullopt;
    return found->format;
}

OutputFormat OutputFormatOfFile(const std::string& fileName) {
    return OutputFormatOfExtension(fileName).value_or(OutputFormat::Bmp);
}

std::optional<OutputFormat> OutputFormatOfExtension(const std::string& fileName) {
    const std::string ext = platform::ExtractFileExt(fileName);
    const auto found = std::find_if(std::begin(kFormats), std::end(kFormats), [&](const auto& f) {
        return platform::AnsiCompareText(ext, f.extension) == 0 ||
               platform::AnsiCompareText(ext, f.otherExtension) == 0;
    });
    if (found == std::end(kFormats)) return std::nullopt;
    return found->format;
}

std::string OutputExtensions() {
    std::string list;
    for (const FormatNames& f : kFormats) {
        list += list.empty() ? "" : ", ";
        list += f.extension;
        if (std::string_view(f.otherExtension) != f.extension)
            list += std::string(", ") + f.otherExtension;
    }
    return list;
}

const char* OutputExtension(OutputFormat format) {
    return std::find_if(std::begin(kFormats), std::end(kFormats),
                        [&](const FormatNames& f) { return f.format == format; })
        ->extension;
}
