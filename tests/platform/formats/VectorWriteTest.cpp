#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "platform/formats/GraphTable.h"
#include "platform/formats/OutputFormat.h"
#include "platform/formats/Vectors.h"
#include "platform/system/Error.h"
#include "support/TestFiles.h"

using testing_support::TempDir;

namespace {

// A line, a ring and a dot, at 100 pixels per centimetre.
platform::Polylines ThreePaths() {
    platform::Polylines lines;
    lines.points = {{0.5f, 0.5f}, {2.5f, 0.5f},                              // a line
                    {5.5f, 5.5f}, {6.5f, 5.5f}, {6.5f, 6.5f}, {5.5f, 5.5f},  // a ring
                    {9.5f, 1.5f}};                                           // a dot
    lines.ends = {2, 6, 7};
    return lines;
}

platform::VectorPage Page() {
    platform::VectorPage page;
    page.width = 10;
    page.height = 8;
    page.xPelsPerMeter = page.yPelsPerMeter = 10000;
    return page;
}

TEST(VectorWriters, SvgIsInMillimetresWithAViewBoxInPixels) {
    const std::string svg = (EncodeSvg(ThreePaths(), Page()));
    EXPECT_NE(svg.find("width=\"1mm\" height=\"0.8mm\" viewBox=\"0 0 10 8\""), std::string::npos);
    EXPECT_NE(svg.find("<path d=\"M0.5 0.5L2.5 0.5\"/>"), std::string::npos);
    EXPECT_NE(svg.find("<path d=\"M9.5 1.5h0\"/>"), std::string::npos);  // the dot
    EXPECT_NE(svg.find("stroke-linecap=\"round\""), std::string::npos);
    platform::VectorPage unknown = Page();
    unknown.xPelsPerMeter = 0;
    EXPECT_NE((EncodeSvg(ThreePaths(), unknown)).find("width=\"10\" height=\"8\""),
              std::string::npos);
}

TEST(VectorWriters, DxfFlagsClosedPolylinesAndTurnsYUp) {
    const std::string dxf = (EncodeDxf(ThreePaths(), Page()));
    // The ring: three vertices, closed; y = (8 - 5.5) * 0.1 mm.
    EXPECT_NE(dxf.find("90\n3\n70\n1\n10\n0.55\n20\n0.25\n"), std::string::npos) << dxf;
    EXPECT_NE(dxf.find("90\n2\n70\n0\n10\n0.05\n20\n0.75\n"), std::string::npos);
    EXPECT_NE(dxf.find("0\nPOINT\n"), std::string::npos);
    EXPECT_EQ(dxf.substr(dxf.size() - 6), "0\nEOF\n");
}

TEST(VectorWriters, GeoJsonTakesTheWorldFilesPixelCentres) {
    platform::VectorPage page = Page();
    page.world = platform::WorldFile{2.0, 0.0, 0.0, -2.0, 100.0, 50.0};
    const std::string json = (EncodeGeoJson(ThreePaths(), page));
    // Pixel (0, 0)'s centre is the world file's C, F.
    EXPECT_NE(json.find("\"coordinates\":[[100,50],[104,50]]"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"type\":\"Point\",\"coordinates\":[118,48]}"), std::string::npos);
}

TEST(WorldFile, IsFoundBesideThePictureByItsUsualNames) {
    const struct {
        const char* picture;
        const char* world;
    } cases[] = {{"scan.tif", "scan.tfw"},
                 {"scan.png", "scan.pgw"},
                 {"scan.jpg", "scan.jpgw"},
                 {"scan.bmp", "scan.wld"}};
    for (const auto& c : cases) {
        TempDir dir;
        EXPECT_FALSE(platform::WorldFileBeside(dir.File(c.picture)));
        std::ofstream(dir.File(c.world)) << "1.5\n0\n0\n-1.5\n10\n20\n";
        const auto world = platform::WorldFileBeside(dir.File(c.picture));
        ASSERT_TRUE(world) << c.world;
        EXPECT_EQ(world->a, 1.5);
        EXPECT_EQ(world->e, -1.5);
        EXPECT_EQ(world->f, 20);
    }
    TempDir dir;
    std::ofstream(dir.File("scan.tfw")) << "1 0 0 -1 10\n";
    EXPECT_THROW(platform::WorldFileBeside(dir.File("scan.tif")), platform::Error);
}

TEST(GraphTables, CsvLeavesWidthsNotMeasuredEmptyAndJsonNull) {
    platform::GraphTable table;
    const double nan = std::nan("");
    table.branches.push_back({0, 0, 1, 2.5, 0, 2.0, 1, 2, 3, 4, nan, nan});
    table.nodes.push_back({"end", 1, 2, 1, 1, 0});
    table.nodes.push_back({"end", 3, 4, 1, 1, 0});
    const std::string csv = (EncodeBranchCsv(table));
    EXPECT_EQ(csv.substr(csv.find('\n') + 1), "0,0,1,2.5,0,2,1,2,3,4,,\n");
    const std::string json = (EncodeGraphJson(table));
    EXPECT_NE(json.find("\"mean-width\":null,\"max-width\":null"), std::string::npos);
    EXPECT_NE(json.find("{\"node-id\":1,\"kind\":\"end\",\"coord-0\":3,\"coord-1\":4"),
              std::string::npos);
}

TEST(OutputFormat, VectorFormatsByNameAndExtension) {
    EXPECT_EQ(OutputFormatOfFile("a.SVG"), OutputFormat::Svg);
    EXPECT_EQ(OutputFormatOfFile("a.dxf"), OutputFormat::Dxf);
    EXPECT_EQ(OutputFormatOfFile("a.geojson"), OutputFormat::GeoJson);
    EXPECT_EQ(OutputFormatOfFile("a.json"), OutputFormat::GeoJson);
    EXPECT_EQ(OutputFormatNamed("geojson"), OutputFormat::GeoJson);
    EXPECT_TRUE(IsVectorFormat(OutputFormat::Dxf));
    EXPECT_FALSE(IsVectorFormat(OutputFormat::Tiff));
    EXPECT_EQ(OutputFormatNames(), "bmp, png, pbm, tiff, svg, dxf or geojson");
}

}  // namespace
