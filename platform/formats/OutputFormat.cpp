/*
 * Answers questions about output formats from one constant table: lookups by name, by extension
 * and by enumerator all search it, and the lists for messages are built by walking it. The order
 * of its rows is therefore the order the user reads in those lists.
 */
#include "platform/formats/OutputFormat.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/system/FileName.h"

namespace {

// One row a format; where there is no second extension, otherExtension repeats the first.
struct FormatNames {
    OutputFormat format;
    const char* name;       // for --format
    const char* extension;  // written by a batch
    const char* otherExtension;
    bool vector;  // centre lines, not a picture
};

// Each enumerator of OutputFormat needs a row here, since Names() dereferences its search result
// unchecked.
constexpr FormatNames kFormats[] = {
    {OutputFormat::Bmp, "bmp", ".bmp", ".bmp", false},
    {OutputFormat::Png, "png", ".png", ".png", false},
    {OutputFormat::Pbm, "pbm", ".pbm", ".pbm", false},
    {OutputFormat::Tiff, "tiff", ".tif", ".tiff", false},
    {OutputFormat::Svg, "svg", ".svg", ".svg", true},
    {OutputFormat::Dxf, "dxf", ".dxf", ".dxf", true},
    {OutputFormat::GeoJson, "geojson", ".geojson", ".json", true},
};

}  // namespace

std::optional<OutputFormat> OutputFormatNamed(const std::string& name) {
    // Case matters here, unlike for extensions: "PNG" names nothing.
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

std::string PictureExtensions() {
    std::string list;
    for (const FormatNames& f : kFormats) {
        if (f.vector) continue;
        list += list.empty() ? "" : ", ";
        list += f.extension;
        // Compares the characters, not the pointers, so .bmp is listed once but .tif is followed
        // by .tiff.
        if (std::string_view(f.otherExtension) != f.extension)
            list += std::string(", ") + f.otherExtension;
    }
    return list;
}

namespace {

const FormatNames& Names(OutputFormat format) {
    return *std::find_if(std::begin(kFormats), std::end(kFormats),
                         [&](const FormatNames& f) { return f.format == format; });
}

}  // namespace

const char* OutputExtension(OutputFormat format) {
    // A .json name is recognised as GeoJSON, yet this gives .geojson for it; the pointer is to a
    // literal and stays valid.
    return Names(format).extension;
}

bool IsVectorFormat(OutputFormat format) {
    return Names(format).vector;
}

std::string OutputFormatNames() {
    std::string names;
    const std::size_t count = std::size(kFormats);
    for (std::size_t i = 0; i < count; ++i) {
        // With seven rows, i = 0 gets nothing, 1 to 5 a comma and 6 the " or ".
        names += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        names += kFormats[i].name;
    }
    return names;
}
