/*
 * Checks that an output format is picked from a file's extension or from a format name, and that a
 * format's own extension leads back to it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/formats/OutputFormat.h"

namespace {

// The one table answers both callers: the command line writes BMP under a
// name it does not know, the Python module refuses one.
TEST(OutputFormat, ExtensionsNameTheirFormatInEitherCase) {
    struct Case {
        const char* name;
        std::optional<OutputFormat> exact;
    };
    // The last dot of the last path part decides: a.png.txt is unknown, and dir.png/picture has no
    // extension.
    for (const Case& c : std::vector<Case>{
             {"a.bmp", OutputFormat::Bmp},
             {"a.BMP", OutputFormat::Bmp},
             {"a.png", OutputFormat::Png},
             {"dir.tif/a.Png", OutputFormat::Png},
             {"a.pbm", OutputFormat::Pbm},
             {"a.tif", OutputFormat::Tiff},
             {"a.TIFF", OutputFormat::Tiff},
             {"a.jpg", std::nullopt},
             {"a.png.txt", std::nullopt},
             {"picture", std::nullopt},
             {"dir.png/picture", std::nullopt},
         }) {
        EXPECT_EQ(OutputFormatOfExtension(c.name), c.exact) << c.name;
        // For a.jpg the lookup above gives nullopt and this one falls back to Bmp.
        EXPECT_EQ(OutputFormatOfFile(c.name), c.exact.value_or(OutputFormat::Bmp)) << c.name;
    }
    EXPECT_EQ(PictureExtensions(), ".bmp, .png, .pbm, .tif, .tiff");
    for (const auto& [name, format] : std::vector<std::pair<std::string, OutputFormat>>{
             {"bmp", OutputFormat::Bmp}, {"tiff", OutputFormat::Tiff}}) {
        EXPECT_EQ(OutputFormatNamed(name), format);
        EXPECT_EQ(OutputFormatOfExtension(std::string("x") + OutputExtension(format)), format);
    }
    // Names and extensions are separate sets: .tif is a known extension, but tif names no format.
    EXPECT_EQ(OutputFormatNamed("tif"), std::nullopt);
}

}  // namespace
