/*
 * Feeds small hand-made polylines and tables to the vector and graph encoders and compares the
 * text they return, often as fragments whose coordinates can be worked out by hand. ThreePaths and
 * Page supply one picture of 10 by 8 pixels, which the SVG, DXF and GeoJSON tests see placed in
 * different units and axes. The number writer is checked against printf, then serves to rebuild a
 * large SVG point by point, as a check on the encoder when its work is split over two threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/formats/GraphTable.h"
#include "platform/formats/NumberText.h"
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
    // Each end is one past the path's last point, and the next path starts there: points 0 to 1, 2
    // to 5, and 6 alone. The ring repeats its first point as its last.
    lines.ends = {2, 6, 7};
    return lines;
}

platform::VectorPage Page() {
    platform::VectorPage page;
    page.width = 10;
    page.height = 8;
    // At 10000 pixels per metre a pixel is 0.1 mm, so the page measures 1 mm by 0.8 mm.
    page.xPelsPerMeter = page.yPelsPerMeter = 10000;
    return page;
}

TEST(VectorWriters, SvgIsInMillimetresWithAViewBoxInPixels) {
    const std::string svg = (EncodeSvg(ThreePaths(), Page()));
    EXPECT_NE(svg.find("width=\"1mm\" height=\"0.8mm\" viewBox=\"0 0 10 8\""), std::string::npos);
    EXPECT_NE(svg.find("<path d=\"M0.5 0.5L2.5 0.5\"/>"), std::string::npos);
    EXPECT_NE(svg.find("<path d=\"M9.5 1.5h0\"/>"), std::string::npos);  // the dot
    // h0 is a segment of no length, which shows as a dot because the caps are round.
    EXPECT_NE(svg.find("stroke-linecap=\"round\""), std::string::npos);
    platform::VectorPage unknown = Page();
    // One resolution of zero is enough to lose the millimetres: both sides fall back to plain
    // pixel numbers, though the vertical one is still set.
    unknown.xPelsPerMeter = 0;
    EXPECT_NE((EncodeSvg(ThreePaths(), unknown)).find("width=\"10\" height=\"8\""),
              std::string::npos);
}

TEST(VectorWriters, NumbersAreWholesAndHalvesOrTheShortestText) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{0.0f, "0"},
                 {-0.0f, "0"},
                 {0.5f, "0.5"},
                 {-0.5f, "-0.5"},
                 {9.5f, "9.5"},
                 {10.0f, "10"},
                 {99.5f, "99.5"},
                 {100.0f, "100"},
                 {1005.5f, "1005.5"},
                 {28086.5f, "28086.5"},
                 {1000000.0f, "1000000"},
                 {4999999.5f, "4999999.5"},
                 {1e7f, "1e+07"},
                 {0.25f, "0.25"},
                 {-3.75f, "-3.75"},
                 {1.1f, "1.1"},
                 {NAN, ""},
                 {INFINITY, ""}};
    for (const auto& c : cases) {
        char text[24];
        const std::string written(text, platform::WriteNumber(text, c.value));
        EXPECT_EQ(written, c.text) << c.value;
        EXPECT_EQ(platform::NumberLength(c.value), written.size()) << c.value;
    }
    // Every whole number and half of a wide range, against printf.
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        // The values run from -5000000 to 4999999.5. Twice the value stays below 2^24, so the
        // float holds each half exactly, and the fixed seed repeats the same values on each run.
        const auto twice = static_cast<int>(random() % 20000000) - 10000000;
        char expected[32];
        // The sign is written apart because integer division drops it: -1 has a whole part of 0,
        // and the text must be -0.5.
        std::snprintf(expected, sizeof expected, "%s%d%s", twice < 0 ? "-" : "",
                      std::abs(twice) / 2, std::abs(twice) % 2 ? ".5" : "");
        const float value = static_cast<float>(twice) / 2.0f;
        char text[24];
        const std::string written(text, platform::WriteNumber(text, value));
        ASSERT_EQ(written, std::string(twice == 0 ? "0" : expected)) << twice;
        ASSERT_EQ(platform::NumberLength(value), written.size()) << twice;
    }
}

// Many paths of pixel centres and other numbers, a dot among them.
platform::Polylines ManyPaths(std::size_t points) {
    std::mt19937 random(11);
    platform::Polylines lines;
    for (std::size_t i = 0; i < points; ++i) {
        const auto r = random();
        const float x = static_cast<float>(r % 30000) + (r & 1 ? 0.5f : 0.25f);
        const float y = static_cast<float>(random() % 20000) + 0.5f;
        lines.points.push_back({i % 97 == 0 ? -x : x, y});
        // The last point closes a path whatever the draw, so no point is left outside.
        if (random() % 9 == 0 || i + 1 == points) lines.ends.push_back(lines.points.size());
    }
    lines.ends.insert(lines.ends.begin(), 1);  // a dot first
    return lines;
}

TEST(VectorWriters, SvgInTwoHalvesOnTwoThreadsIsTheSameText) {
    const platform::VectorPage page = Page();
    for (const std::size_t points : {std::size_t{1000}, std::size_t{600000}}) {
        const platform::Polylines lines = ManyPaths(points);
        int halves = 0;
        const std::string two = EncodeSvg(lines, page, [&](const auto& first, const auto& second) {
            ++halves;
            // The second half runs on the helper and the first on this thread; joining before the
            // return means both are finished when the encoder goes on.
            std::thread helper(second);
            first();
            helper.join();
        });
        const std::string one = EncodeSvg(lines, page);
        EXPECT_EQ(halves, points > 1000 ? 3 : 0);  // counted, pages taken, written: in halves
        ASSERT_EQ(two.size(), one.size());
        EXPECT_TRUE(two == one);
        // The text one point at a time, as the writer always wrote it.
        std::string expected = one.substr(0, one.find("<path"));
        for (std::size_t i = 0; i < lines.Count(); ++i) {
            const auto path = lines.Path(i);
            expected += "<path d=\"M";
            for (std::size_t j = 0; j < path.size(); ++j) {
                if (j > 0) expected += 'L';
                platform::AppendNumber(expected, path[j].x);
                expected += ' ';
                platform::AppendNumber(expected, path[j].y);
            }
            expected += path.size() == 1 ? "h0\"/>\n" : "\"/>\n";
        }
        expected += "</g>\n</svg>\n";
        EXPECT_TRUE(one == expected);
    }
}

TEST(VectorWriters, DxfFlagsClosedPolylinesAndTurnsYUp) {
    // Group 90 holds the vertex count, 70 the closed flag, 10 and 20 the x and y. The ring's four
    // stored points give three vertices, its repeated end being expressed by the flag.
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
    // The dot at (9.5, 1.5) lies nine pixels right of the first centre and one below it: 100 + 9 *
    // 2 = 118 and 50 - 1 * 2 = 48.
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
        // Having no world file is an empty result, not an error. The fresh directory keeps the
        // previous case's file from being found.
        EXPECT_FALSE(platform::WorldFileBeside(dir.File(c.picture)));
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the lookup.
        std::ofstream(dir.File(c.world)) << "1.5\n0\n0\n-1.5\n10\n20\n";
        const auto world = platform::WorldFileBeside(dir.File(c.picture));
        ASSERT_TRUE(world) << c.world;
        EXPECT_EQ(world->a, 1.5);
        EXPECT_EQ(world->e, -1.5);
        EXPECT_EQ(world->f, 20);
    }
    TempDir dir;
    // Five numbers where six are needed: a broken world file throws rather than counting as
    // absent.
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
    // The header line is skipped. After the 4, two empty fields stand for the NaN widths and keep
    // the column count.
    EXPECT_EQ(csv.substr(csv.find('\n') + 1), "0,0,1,2.5,0,2,1,2,3,4,,\n");
    const std::string json = (EncodeGraphJson(table));
    EXPECT_NE(json.find("\"mean-width\":null,\"max-width\":null"), std::string::npos);
    // The nodes were given no id: it is the position in the table, counted from zero, so the
    // second node is 1.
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
