/*
 * Loads BMP files into a TBitmap and checks what it then holds: size, pixel format, scan lines,
 * colour table, masks and resolution, or the Error it throws. The synthetic cases describe a file
 * as a BmpFile, usually started by Header, turn it into bytes with Build and load those through
 * LoadBytes. Expected rows are written top row first, and FileRows puts them into file order.
 * Parameterised suites cover valid files, run-length data, refused files and fixtures compared
 * with Pillow's output. Single tests after them cover empty, unopenable and truncated files. Tests
 * that expect a cleared raster fill it before loading, so that the clearing shows.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/raster/PixelConversion.h"
#include "support/BmpBuilder.h"
#include "support/PnmFile.h"
#include "support/RasterRows.h"
#include "support/TestFiles.h"

namespace platform {
namespace {

using namespace testing_support;

// The texts as the user reads them.
const std::string kInvalidText = "ビットマップ イメージは有効ではありません";
// In the refused-file cases this text belongs to Reason::TooLarge alone; the other reasons there
// share kInvalidText, so only the reason tells those apart.
const std::string kResourcesText = "リソースが不足しています";

// Rounds each row up to a multiple of 4 bytes with zeros, the form ScanLinesOf gives: 9 bytes
// become (9 + 3) / 4 * 4 = 12, while 8 stay 8.
Rows Padded(Rows rows) {
    for (Bytes& row : rows) row.resize((row.size() + 3) / 4 * 4, 0);
    return rows;
}

// height rows of rowBytes distinct, non-zero bytes, so a misplaced byte shows.
Rows Distinct(int height, std::size_t rowBytes) {
    Rows rows(height, Bytes(rowBytes));
    // The counter runs on from row to row, so swapped rows show as well as swapped bytes. Values
    // go from 1 to 250 and then repeat; the largest picture built from it here has 4 * 9 = 36
    // bytes, well short of a repeat.
    int value = 0;
    for (Bytes& row : rows)
        for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(1 + value++ % 250);
    return rows;
}

// Keeps the order of the entries and of the four bytes in each, so a builder palette can be
// compared directly with ColourTable().
std::vector<TRGBQuad> TableOf(const std::vector<Quad>& palette) {
    std::vector<TRGBQuad> table;
    table.reserve(palette.size());
    for (const Quad& q : palette) table.push_back({q[0], q[1], q[2], q[3]});
    return table;
}

// Goes through a real file because the raster is loaded by name. An Error from LoadFromFile passes
// through to the caller, which RefusesBadFile depends on.
void LoadBytes(TBitmap& bitmap, const Bytes& bytes) {
    TempDir dir;
    WriteBytes(dir.File("picture.bmp"), bytes);
    bitmap.LoadFromFile(dir.File("picture.bmp"));
}

// ---------------------------------------------------------------------------
// Files that must load, each header form and bit depth.

struct GoodCase {
    // Becomes part of the GoogleTest name, so it must be unique in its list and hold only letters,
    // digits and underscores.
    std::string name;
    BmpFile file;  // pixels are filled in from rows
    Rows rows;     // top first, unpadded
    TPixelFormat format;
    std::optional<ColourMasks> masks;  // checked for 16 and 32 bits
};

// GoogleTest prints a parameter with this operator, so a failure shows the case name rather than a
// dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const GoodCase& c) {
    return out << c.name;
}

// Up to 8 bits the palette is full size, 2 to the power of bits: 2, 16 or 256 entries. Deeper
// files get none. Pixels stay empty for the caller to fill, and a negative height passes through
// unchanged to mean top-down.
BmpFile Header(std::uint32_t headerSize, int width, int height, int bits) {
    BmpFile f;
    f.headerSize = headerSize;
    f.width = width;
    f.height = height;
    f.bitCount = static_cast<std::uint16_t>(bits);
    if (bits <= 8) f.palette = DistinctPalette(std::size_t{1} << bits);
    return f;
}

std::vector<GoodCase> GoodCases() {
    // Ten pixels at 1 bit need 10 bits, so each row ends in a partly used second byte, followed by
    // padding.
    const std::vector<std::string> twoColours = {"1010011101", "0110100011"};
    // The first four rows use each of the sixteen indices once, so a wrong or swapped half byte
    // shows for any index.
    const std::vector<std::string> sixteen = {"0123", "4567", "89ab", "cdef", "f0e1"};
    const std::vector<std::string> eightBit = {"01234", "56789", "abcde"};
    const ColourMasks rgb555 = {0x7C00, 0x03E0, 0x001F};
    const ColourMasks rgb565 = {0xF800, 0x07E0, 0x001F};
    const ColourMasks rgb888 = {0xFF0000, 0x00FF00, 0x0000FF};
    const ColourMasks bgr888 = {0x0000FF, 0x00FF00, 0xFF0000};

    std::deque<GoodCase> cases;  // keeps the references add hands out
    // Adds a case and hands back its file for the fields that differ.
    const auto add = [&](std::string name, BmpFile file, Rows rows, TPixelFormat format,
                         std::optional<ColourMasks> masks = {}) -> BmpFile& {
        // The format and masks are what the raster must report after loading; only the BmpFile
        // shapes the bytes on disk. Changing a field through the returned reference therefore
        // changes the input and not those expectations.
        cases.push_back({std::move(name), std::move(file), std::move(rows), format, masks});
        return cases.back().file;
    };
    // A 3 x 2 bit-field file, the masks after or inside the header.
    const auto addBitfields = [&](std::string name, std::uint32_t header, int bits, ColourMasks m) {
        // Only 16 and 32 are passed as bits. A row of three pixels then takes 3 * 16 / 8 = 6 or 3
        // * 32 / 8 = 12 bytes.
        const TPixelFormat format = bits == 16 ? pf16bit : pf32bit;
        BmpFile& f =
            add(std::move(name), Header(header, 3, 2, bits), Distinct(2, 3 * bits / 8), format, m);
        f.compression = kBitfields;
        f.masks = {m.red, m.green, m.blue};
        if (header > kInfoHeader) f.masks.push_back(0);  // alpha
    };

    add("Core1Bit", Header(kCoreHeader, 10, 2, 1), IndexRows(twoColours, 1), pf1bit);
    add("Core4Bit", Header(kCoreHeader, 4, 5, 4), IndexRows(sixteen, 4), pf4bit);
    add("Core8Bit", Header(kCoreHeader, 5, 3, 8), IndexRows(eightBit, 8), pf8bit);
    add("Core24Bit", Header(kCoreHeader, 3, 2, 24), Distinct(2, 9), pf24bit);

    add("Info1Bit", Header(kInfoHeader, 10, 2, 1), IndexRows(twoColours, 1), pf1bit);
    add("Info4Bit", Header(kInfoHeader, 4, 5, 4), IndexRows(sixteen, 4), pf4bit);
    add("Info8Bit", Header(kInfoHeader, 5, 3, 8), IndexRows(eightBit, 8), pf8bit);
    // No masks are given in the file, so this expects the 5-5-5 layout, as Info32Bit below expects
    // rgb888.
    add("Info16Bit", Header(kInfoHeader, 3, 2, 16), Distinct(2, 6), pf16bit, rgb555);
    add("Info24Bit", Header(kInfoHeader, 3, 4, 24), Distinct(4, 9), pf24bit);
    add("Info32Bit", Header(kInfoHeader, 3, 2, 32), Distinct(2, 12), pf32bit, rgb888);
    // The bit-field cases use masks that differ from those expected without bit fields: 5-6-5
    // instead of 5-5-5, and red and blue exchanged at 32 bits. A reader that ignored the file's
    // masks would fail here.
    addBitfields("InfoBitfields16Bit", kInfoHeader, 16, rgb565);
    addBitfields("InfoBitfields32Bit", kInfoHeader, 32, bgr888);
    addBitfields("V2Bitfields16Bit", kV2InfoHeader, 16, rgb565);
    addBitfields("V3Bitfields32Bit", kV3InfoHeader, 32, bgr888);
    addBitfields("V4Bitfields16Bit", kV4Header, 16, rgb565);
    addBitfields("V5Bitfields32Bit", kV5Header, 32, bgr888);
    // Masks in a longer header count only with bit fields.
    add("V4Rgb16BitIgnoresMasks", Header(kV4Header, 3, 2, 16), Distinct(2, 6), pf16bit, rgb555)
        .masks = {rgb565.red, rgb565.green, rgb565.blue, 0};
    add("V4Rgb24Bit", Header(kV4Header, 3, 2, 24), Distinct(2, 9), pf24bit);
    add("V5Rgb8Bit", Header(kV5Header, 5, 3, 8), IndexRows(eightBit, 8), pf8bit);
    add("V5Rgb32Bit", Header(kV5Header, 2, 2, 32), Distinct(2, 8), pf32bit, rgb888);

    // The rows are still given top first. The test sees the negative height and writes them to the
    // file in that same order.
    add("TopDown1Bit", Header(kInfoHeader, 10, -2, 1), IndexRows(twoColours, 1), pf1bit);
    add("TopDown8Bit", Header(kInfoHeader, 5, -3, 8), IndexRows(eightBit, 8), pf8bit);
    add("TopDown24Bit", Header(kInfoHeader, 3, -4, 24), Distinct(4, 9), pf24bit);

    BmpFile& shortTable = add("ShortTable8Bit", Header(kInfoHeader, 5, 3, 8),
                              IndexRows({"01201", "22110", "00000"}, 8), pf8bit);
    // The rows use only indices 0 to 2, so three entries cover every pixel. The loaded table must
    // then have 3 entries, not 256.
    shortTable.coloursUsed = 3;
    shortTable.palette.resize(3);

    BmpFile& resolution =
        add("Resolution24Bit", Header(kInfoHeader, 2, 2, 24), Distinct(2, 6), pf24bit);
    resolution.xPelsPerMeter = 2835;
    // The negative value checks that the resolution is kept as a signed number.
    resolution.yPelsPerMeter = -3780;

    // A writer may leave a gap between the table and the pixels and say so
    // in bfOffBits.
    add("GapBeforePixels8Bit", Header(kInfoHeader, 5, 3, 8), IndexRows(eightBit, 8), pf8bit).gap =
        6;
    add("GapBeforePixels24Bit", Header(kV5Header, 3, 2, 24), Distinct(2, 9), pf24bit).gap = 130;
    // An offset that cannot be right is ignored: the pixels follow the table.
    add("OffsetInsideTheTable", Header(kInfoHeader, 5, 3, 8), IndexRows(eightBit, 8), pf8bit)
        .pixelOffset = 54 + 4;
    // Far beyond the end of the file, and -16 if taken as a signed 32-bit number, so it must be
    // rejected under either reading.
    add("OffsetPastTheEnd", Header(kInfoHeader, 3, 2, 24), Distinct(2, 9), pf24bit).pixelOffset =
        0xFFFFFFF0;
    // Taken literally, offset 0 would start the pixels at the file header itself.
    add("OffsetZero", Header(kCoreHeader, 4, 5, 4), IndexRows(sixteen, 4), pf4bit).pixelOffset = 0;

    // A deeper file may carry a table for the display's sake; it is skipped.
    BmpFile& optional =
        add("Optional24BitTable", Header(kInfoHeader, 3, 2, 24), Distinct(2, 9), pf24bit);
    // Two entries put 8 bytes between the header and the pixels. The reader has to step over them,
    // yet the raster's colour table must come out empty, since pf24bit has no palette.
    optional.coloursUsed = 2;
    optional.palette = DistinctPalette(2);
    // The changes made through the references are already in the deque, so the copies carry them.
    // The references themselves must not outlive this function.
    return {cases.begin(), cases.end()};
}

class LoadsGoodFile : public testing::TestWithParam<GoodCase> {};

TEST_P(LoadsGoodFile, KeepingDepthTableMasksAndPixels) {
    // A copy, because the parameter is const and the pixels still have to be filled in.
    GoodCase c = GetParam();
    const bool topDown = c.file.height < 0;
    // True asks for the bottom row first, the order that goes with a positive height.
    c.file.pixels = FileRows(c.rows, !topDown);

    TBitmap bitmap;
    LoadBytes(bitmap, c.file.Build());

    EXPECT_EQ(bitmap.Width(), c.file.width);
    // The raster reports a positive height either way; the sign in the file only says in which
    // order the rows are stored.
    EXPECT_EQ(bitmap.Height(), topDown ? -c.file.height : c.file.height);
    EXPECT_EQ(bitmap.PixelFormat(), c.format);
    EXPECT_EQ(ScanLinesOf(bitmap), Padded(c.rows));
    const bool palette = c.format == pf1bit || c.format == pf4bit || c.format == pf8bit;
    // For deeper formats the table must be empty even when the file carried one, as in
    // Optional24BitTable.
    EXPECT_EQ(bitmap.ColourTable(), palette ? TableOf(c.file.palette) : std::vector<TRGBQuad>{});
    if (c.masks) {
        EXPECT_EQ(bitmap.Masks(), *c.masks);
    }
    EXPECT_EQ(bitmap.XPelsPerMeter(), c.file.xPelsPerMeter);
    EXPECT_EQ(bitmap.YPelsPerMeter(), c.file.yPelsPerMeter);
    EXPECT_EQ(bitmap.CoreHeader(), c.file.headerSize == kCoreHeader);
}

INSTANTIATE_TEST_SUITE_P(Bmp, LoadsGoodFile, testing::ValuesIn(GoodCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Run-length encoded files, drawn as text: a hex digit is the palette entry
// a pixel shows, "." a black pixel.

std::vector<std::string> Drawn(const TBitmap& bitmap, const std::vector<Quad>& palette) {
    std::vector<std::string> picture;
    for (int y = 0; y < bitmap.Height(); ++y) {
        // Four bytes a pixel, the layout of pfDevice, so this must not be used on a raster of
        // another format.
        const std::uint8_t* row = bitmap.ScanLine(y);
        std::string line;
        for (int x = 0; x < bitmap.Width(); ++x) {
            const std::uint8_t* p = row + 4 * x;
            // A colour that is neither black nor in the palette stays "?", so a wrong pixel shows
            // up in the printed picture instead of passing for a blank one.
            char c = p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0 ? '.' : '?';
            // A match overrides ".", so the pictures rely on a palette without a black entry. The
            // limit of 16 keeps i inside the string of hex digits.
            for (std::size_t i = 0; i < palette.size() && i < 16; ++i)
                if (p[0] == palette[i][0] && p[1] == palette[i][1] && p[2] == palette[i][2] &&
                    p[3] == 0)
                    c = "0123456789abcdef"[i];
            line += c;
        }
        picture.push_back(line);
    }
    return picture;
}

struct RleShape {
    int bits;
    int width;
    int height;
};

struct RleCase {
    std::string name;
    RleShape shape;
    // The encoded bytes exactly as they stand in the file, including any pad bytes and the closing
    // code where there is one.
    Bytes data;
    std::vector<std::string> picture;  // top row first; the file starts at the bottom
    std::size_t gap = 0;
};

std::ostream& operator<<(std::ostream& out, const RleCase& c) {
    return out << c.name;
}

// clang-format off
std::vector<RleCase> RleCases() {
    // In Rle8DeltaSkipsPixels, 01 01 draws one pixel of index 1 at the bottom left. 00 02 02 01
    // moves two right and one up, to column 3 of the middle row, where 01 02 draws a 2: "...2"
    // above "1...". In the odd absolute run, 00 03 is followed by 01 02 03 and a pad byte 00, and
    // 01 04 then draws the fourth pixel.
    const RleShape rle8{8, 4, 3};  // bits, width, height
    // An odd width lets a row end on half a byte. Absolute runs are padded to an even number of
    // bytes, not of indices: five indices take 12 34 50 plus one pad byte, while three take 12 30
    // and need none.
    const RleShape rle4{4, 5, 2};
    return {
        {"Rle8RunsAndEndsOfLine", rle8,
         {0x04, 0x01, 0x00, 0x00, 0x02, 0x02, 0x02, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x01},
         {"0000", "2233", "1111"}},
        {"Rle8AbsoluteRunOfOddLengthIsPadded", rle8,
         {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x01, 0x04, 0x00, 0x01},
         {"....", "....", "1234"}},
        {"Rle8AbsoluteRunOfEvenLength", rle8,
         {0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x02, 0x09, 0x00, 0x01},
         {"....", "99..", "5678"}},
        {"Rle8DeltaSkipsPixels", rle8,
         {0x01, 0x01, 0x00, 0x02, 0x02, 0x01, 0x01, 0x02, 0x00, 0x01},
         {"....", "...2", "1..."}},
        {"Rle8EarlyEndOfLineLeavesTheRestBlack", rle8,
         {0x02, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x01},
         {"....", "2...", "11.."}},
        {"Rle8RunPastTheRightEdgeIsCutNotWrapped", rle8,
         {0x06, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x01},
         {"....", "2...", "1111"}},
        {"Rle8AbsoluteRunPastTheRightEdgeIsCut", rle8,
         {0x00, 0x06, 1, 2, 3, 4, 5, 6, 0x01, 0x07, 0x00, 0x00, 0x01, 0x07, 0x00, 0x01},
         {"....", "7...", "1234"}},
        {"Rle8DeltaFarRightDropsTheRun", rle8,
         {0x00, 0x02, 0xFF, 0x00, 0x04, 0x03, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01},
         {"....", "4...", "...."}},
        {"Rle8DeltaPastTheTopEndsThePicture", rle8,
         {0x01, 0x01, 0x00, 0x02, 0x00, 0x05, 0x04, 0x02, 0x00, 0x01},
         {"....", "....", "1..."}},
        {"Rle8EndsOfLinePastTheTop", rle8,
         {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01},
         {"....", "....", "...."}},
        {"Rle8EndOfBitmapStopsDecoding", rle8,
         {0x01, 0x01, 0x00, 0x01, 0x03, 0x02},
         {"....", "....", "1..."}},
        {"Rle8WithoutEndOfBitmap", rle8,
         {0x04, 0x01},
         {"....", "....", "1111"}},
        {"Rle8FileEndsInsideAnAbsoluteRun", rle8,
         {0x00, 0x05, 0x01, 0x02},
         {"....", "....", "12.."}},
        {"Rle8FileEndsInsideADelta", rle8,
         {0x01, 0x01, 0x00, 0x02, 0x03},
         {"....", "....", "1..."}},
        {"Rle8FileEndsAfterACount", rle8,
         {0x02, 0x01, 0x03},
         {"....", "....", "11.."}},
        {"Rle8IndexPastTheTableIsBlack", rle8,
         {0x02, 0xC8, 0x01, 0x03, 0x00, 0x01},
         {"....", "....", "..3."}},
        {"Rle8GapBeforeTheData", rle8,
         {0x04, 0x01, 0x00, 0x01},
         {"....", "....", "1111"}, 4},

        // A run alternates the two indices of its byte.
        {"Rle4RunAlternatesTwoIndices", rle4,
         {0x05, 0x12, 0x00, 0x01},
         {".....", "12121"}},
        {"Rle4AbsoluteRunOfOddCountIsPadded", rle4,
         {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00, 0x01, 0x60, 0x00, 0x01},
         {"6....", "12345"}},
        {"Rle4AbsoluteRunOfThreeFillsTwoBytes", rle4,
         {0x00, 0x03, 0x12, 0x30, 0x02, 0x44, 0x00, 0x01},
         {".....", "12344"}},
        {"Rle4DeltaAndEndOfLine", rle4,
         {0x01, 0x10, 0x00, 0x02, 0x02, 0x01, 0x02, 0x22, 0x00, 0x01},
         {"...22", "1...."}},
        {"Rle4RunPastTheRightEdgeIsCut", rle4,
         {0x08, 0x12, 0x00, 0x00, 0x01, 0x30, 0x00, 0x01},
         {"3....", "12121"}},
        {"Rle4AbsoluteRunPastTheRightEdgeIsCut", rle4,
         {0x00, 0x07, 0x12, 0x34, 0x56, 0x70, 0x00, 0x01},
         {".....", "12345"}},
        {"Rle4FileEndsInsideAnAbsoluteRun", rle4,
         {0x00, 0x06, 0x12},
         {".....", "12..."}},
    };
}
// clang-format on

class DecodesRunLengthFile : public testing::TestWithParam<RleCase> {};

TEST_P(DecodesRunLengthFile, IntoTheDeviceKind) {
    const RleCase& c = GetParam();
    BmpFile file = Header(kInfoHeader, c.shape.width, c.shape.height, c.shape.bits);
    file.compression = c.shape.bits == 8 ? kRle8 : kRle4;
    // Replaces the full table from Header, so both depths have 16 entries, one for each digit
    // Drawn can show. It also puts index 0xC8 (200) past the end of the table, which
    // Rle8IndexPastTheTableIsBlack needs.
    file.palette = DistinctPalette(16);
    file.coloursUsed = 16;
    file.gap = c.gap;
    file.pixels = c.data;

    TBitmap bitmap;
    LoadBytes(bitmap, file.Build());

    // A run-length file does not load as pf8bit or pf4bit: its colours are already looked up,
    // which lets skipped pixels be black whatever the palette holds.
    EXPECT_EQ(bitmap.PixelFormat(), pfDevice);
    EXPECT_EQ(bitmap.Width(), c.shape.width);
    EXPECT_EQ(bitmap.Height(), c.shape.height);
    EXPECT_EQ(Drawn(bitmap, file.palette), c.picture);
}

INSTANTIATE_TEST_SUITE_P(Bmp, DecodesRunLengthFile, testing::ValuesIn(RleCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Files that must fail, each for its own reason, leaving the raster empty.

struct BadCase {
    std::string name;
    // Called inside the test, so the bytes of a case are built only when that case runs.
    std::function<Bytes()> bytes;
    Reason reason;
};

std::ostream& operator<<(std::ostream& out, const BadCase& c) {
    return out << c.name;
}

// The size must be below the length of bytes; a larger one would append zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// A valid 2 x 2 file of the given depth with one field changed.
Bytes With(const std::function<void(BmpFile&)>& change, int bits = 24,
           std::uint32_t header = kInfoHeader) {
    BmpFile f = Header(header, 2, 2, bits);
    // Exactly two rows of 8 bytes at 24 or 32 bits, and more than enough at lower depths, so
    // missing pixels are not what makes a changed file fail.
    f.pixels = Bytes(16, 0x55);
    // Runs last, so it has the final word over what Header set. It changes only the fields it
    // touches: a new bitCount leaves the palette as it was.
    change(f);
    return f.Build();
}

// A file of the given size and form with a few bytes of pixel data.
std::function<Bytes()> Shaped(int width, int height, int bits, std::uint32_t compression = kRgb,
                              std::uint32_t header = kInfoHeader) {
    // Captures by value, since the function is called long after the arguments are gone. The 16
    // pixel bytes do not grow with the size: Shaped(60000, 60000, 24) claims rows of 180000 bytes,
    // 10.8 billion in all, in a tiny file.
    return [=] {
        BmpFile f = Header(header, width, height, bits);
        f.compression = compression;
        f.pixels = Bytes(16, 0x55);
        return f.Build();
    };
}

std::vector<BadCase> BadCases() {
    // Puts With off until the test runs. Both the change and its settings are copied into the
    // returned lambda, so nothing refers back to this function.
    const auto set = [](auto change, int bits = 24, std::uint32_t header = kInfoHeader) {
        return [=] { return With(change, bits, header); };
    };
    // Several cuts sit just under a limit: 13 of the 14 bytes of the file header, 39 of 40 for the
    // info header, 11 of 12 for the core header. TableOneByteShort keeps 54 + 4 * 256 - 1 = 1077
    // bytes where header and table need 1078, and CoreTableCut drops just the last of 256
    // three-byte entries.
    return {
        {"OneByte", [] { return Bytes{'B'}; }, Reason::ShortFileHeader},
        {"FileHeaderCut", [] { return Cut(With([](BmpFile&) {}), 13); }, Reason::ShortFileHeader},
        {"SignatureMB", set([](BmpFile& f) { f.signature = "MB"; }), Reason::BadSignature},
        {"SignatureLowerCase", set([](BmpFile& f) { f.signature = "bm"; }), Reason::BadSignature},
        {"NoInfoHeader", [] { return Cut(With([](BmpFile&) {}), 14); }, Reason::ShortInfoHeader},
        {"InfoHeaderSizeCut", [] { return Cut(With([](BmpFile&) {}), 16); },
         Reason::ShortInfoHeader},
        {"InfoHeaderCut", [] { return Cut(With([](BmpFile&) {}), 14 + 39); },
         Reason::ShortInfoHeader},
        {"CoreHeaderCut", [] { return Cut(With([](BmpFile&) {}, 24, kCoreHeader), 14 + 11); },
         Reason::ShortInfoHeader},
        {"V5HeaderCut", [] { return Cut(With([](BmpFile&) {}, 24, kV5Header), 14 + 100); },
         Reason::ShortInfoHeader},
        {"HeaderSize0", set([](BmpFile& f) { f.headerSize = 0; }), Reason::BadHeaderSize},
        {"HeaderSize64Os2", set([](BmpFile& f) { f.headerSize = 64; }), Reason::BadHeaderSize},
        {"HeaderSizeHuge", set([](BmpFile& f) { f.headerSize = 0xFFFFFFFF; }),
         Reason::BadHeaderSize},
        {"Planes0", set([](BmpFile& f) { f.planes = 0; }), Reason::BadPlanes},
        {"Planes2", set([](BmpFile& f) { f.planes = 2; }), Reason::BadPlanes},
        {"CorePlanes3", set([](BmpFile& f) { f.planes = 3; }, 8, kCoreHeader), Reason::BadPlanes},
        {"Width0", set([](BmpFile& f) { f.width = 0; }), Reason::BadSize},
        {"WidthNegative", set([](BmpFile& f) { f.width = -2; }), Reason::BadSize},
        {"Height0", set([](BmpFile& f) { f.height = 0; }), Reason::BadSize},
        {"HeightInt32Min", set([](BmpFile& f) { f.height = INT32_MIN; }), Reason::BadSize},
        {"CoreWidth0", set([](BmpFile& f) { f.width = 0; }, 24, kCoreHeader), Reason::BadSize},
        {"CoreHeight0", set([](BmpFile& f) { f.height = 0; }, 24, kCoreHeader), Reason::BadSize},
        {"BitCount0", set([](BmpFile& f) { f.bitCount = 0; }), Reason::BadBitCount},
        {"BitCount2", set([](BmpFile& f) { f.bitCount = 2; }), Reason::BadBitCount},
        {"BitCount64", set([](BmpFile& f) { f.bitCount = 64; }), Reason::BadBitCount},
        {"Core16Bit", set([](BmpFile&) {}, 16, kCoreHeader), Reason::BadBitCount},
        {"Core32Bit", set([](BmpFile&) {}, 32, kCoreHeader), Reason::BadBitCount},
        {"CompressionJpeg", set([](BmpFile& f) { f.compression = 4; }), Reason::BadCompression},
        {"CompressionPng", set([](BmpFile& f) { f.compression = 5; }), Reason::BadCompression},
        {"CompressionHuge", set([](BmpFile& f) { f.compression = 0x80000000; }),
         Reason::BadCompression},
        {"Rle8At4Bits", set([](BmpFile& f) { f.compression = kRle8; }, 4), Reason::BadCompression},
        {"Rle4At8Bits", set([](BmpFile& f) { f.compression = kRle4; }, 8), Reason::BadCompression},
        {"Rle8At24Bits", set([](BmpFile& f) { f.compression = kRle8; }), Reason::BadCompression},
        {"BitfieldsAt24Bits", set([](BmpFile& f) { f.compression = kBitfields; }),
         Reason::BadCompression},
        {"BitfieldsAt8Bits", set([](BmpFile& f) { f.compression = kBitfields; }, 8),
         Reason::BadCompression},
        {"TopDownRle8", Shaped(2, -2, 8, kRle8), Reason::BadCompression},
        {"TopDownRle4", Shaped(2, -2, 4, kRle4), Reason::BadCompression},
        {"Colours257", set([](BmpFile& f) { f.coloursUsed = 257; }, 8), Reason::BadColourCount},
        {"ColoursHuge", set([](BmpFile& f) { f.coloursUsed = 0xFFFFFFFF; }, 8),
         Reason::BadColourCount},
        {"Colours1000At24Bits", set([](BmpFile& f) { f.coloursUsed = 1000; }),
         Reason::BadColourCount},
        {"MasksCut",
         [] {
             BmpFile f = Header(kInfoHeader, 2, 2, 16);
             f.compression = kBitfields;
             // Two masks where three are needed, and no pixels: any pixel bytes after them could
             // be read as the third mask and hide the shortage.
             f.masks = {0xF800, 0x07E0};
             return f.Build();
         },
         Reason::ShortMasks},
        {"TableCut", [] { return Cut(With([](BmpFile&) {}, 8), 54 + 4 * 100); },
         Reason::ShortColourTable},
        {"TableOneByteShort", [] { return Cut(With([](BmpFile&) {}, 8), 54 + 4 * 256 - 1); },
         Reason::ShortColourTable},
        {"CoreTableCut", [] { return Cut(With([](BmpFile&) {}, 8, kCoreHeader), 26 + 3 * 255); },
         Reason::ShortColourTable},
        {"ColoursUsedPastTheFile",
         [] {
             BmpFile f = Header(kInfoHeader, 2, 2, 8);
             f.coloursUsed = 200;
             // The header still claims 200 entries, 800 bytes, but the file ends right after it.
             // The count itself is within the limit for 8 bits, so the missing table must be the
             // reason given.
             f.palette.clear();
             return f.Build();
         },
         Reason::ShortColourTable},
        // Headers that ask for more memory than a raster may have, with only a
        // few bytes of data: refused before anything big is allocated.
        {"Huge24Bit60000Square", Shaped(60000, 60000, 24), Reason::TooLarge},
        {"HugeTopDown", Shaped(60000, -60000, 24), Reason::TooLarge},
        {"HugeWidth32Bit", Shaped(INT32_MAX, 1, 32), Reason::TooLarge},
        {"HugeCore24Bit", Shaped(65535, 65535, 24, kRgb, kCoreHeader), Reason::TooLarge},
        // A run-length picture takes 4 bytes a pixel in memory.
        {"HugeRle8", Shaped(20000, 20000, 8, kRle8), Reason::TooLarge},
    };
}

class RefusesBadFile : public testing::TestWithParam<BadCase> {};

TEST_P(RefusesBadFile, WithItsReasonLeavingTheRasterEmpty) {
    const BadCase& c = GetParam();
    TBitmap bitmap;
    // Gives the raster a size, table, resolution and header flag that all differ from the empty
    // state; otherwise the checks after the load would hold even if nothing had been cleared.
    bitmap.SetSize(3, 3, pf8bit);
    bitmap.SetColourTable({{1, 2, 3, 0}});
    bitmap.SetResolution(10, 20);
    bitmap.SetCoreHeader(true);

    try {
        LoadBytes(bitmap, c.bytes());
        // Reached only when no Error was thrown. ADD_FAILURE does not leave the test, so the
        // checks on the raster below still run.
        ADD_FAILURE() << "the file loaded";
    } catch (const Error& e) {
        EXPECT_EQ(e.reason(), c.reason);
        EXPECT_EQ(std::string(e.what()),
                  c.reason == Reason::TooLarge ? kResourcesText : kInvalidText);
    }
    // Outside the try block, so the state is checked after the exception has been handled.
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_TRUE(bitmap.ColourTable().empty());
    EXPECT_EQ(bitmap.XPelsPerMeter(), 0);
    EXPECT_EQ(bitmap.YPelsPerMeter(), 0);
    EXPECT_FALSE(bitmap.CoreHeader());
}

INSTANTIATE_TEST_SUITE_P(Bmp, RefusesBadFile, testing::ValuesIn(BadCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------

TEST(BmpReader, ZeroByteFileGivesAnEmptyRasterWithoutError) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2, pf24bit);
    // An empty file is not an error, whereas a single byte already is: see OneByte among the
    // refused cases.
    EXPECT_NO_THROW(LoadBytes(bitmap, {}));
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_NE(bitmap.PixelFormat(), pf24bit);
}

TEST(BmpReader, FileThatCannotBeOpenedNamesTheFile) {
    TempDir dir;
    const std::string missing = dir.File("missing.bmp");
    // The second path exists but is a directory. Linux lets a directory be opened for reading and
    // fails only at the read, so both failures must end up as CannotOpen, each with the system's
    // own text.
    const std::pair<std::string, const char*> cases[] = {{missing, "No such file or directory"},
                                                         {dir.Path().string(), "Is a directory"}};
    for (const auto& [name, why] : cases) {
        TBitmap bitmap;
        bitmap.SetSize(2, 2, pf24bit);
        try {
            bitmap.LoadFromFile(name);
            ADD_FAILURE() << name << " loaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.reason(), Reason::CannotOpen) << name;
            // The message must carry the name exactly as it was passed in, followed by the
            // system's reason.
            EXPECT_EQ(std::string(e.what()), "ファイル " + name + " を開けません: " + why);
        }
        EXPECT_TRUE(bitmap.Empty());
    }
}

// Pixel data shorter than the header says: what is there is read, the rest
// stays 0, and the raster counts the rows the file lacked (a row cut part way
// with them). cut counts the pixel bytes present; the file holds 3 rows of 12.
TEST(BmpReader, PixelDataCutShortLeavesTheMissingBytesBlack) {
    const Rows rows = Distinct(3, 9);
    const Rows padded = Padded(rows);
    for (bool topDown : {false, true}) {
        // 0 leaves no pixels, 1 and 5 stop in the first stored row, 12 ends it exactly, 13 and 20
        // stop in the second, and 36 is the complete data. With 35 only the last padding byte is
        // gone.
        for (std::size_t cut : {0, 1, 5, 12, 13, 20, 35, 36}) {
            BmpFile f = Header(kInfoHeader, 3, topDown ? -3 : 3, 24);
            f.pixels = FileRows(rows, !topDown);
            f.pixels.resize(cut);

            // The file stores row i of its order at the raster's row i (top
            // down) or 2 - i (bottom up); bytes past the cut are 0.
            Rows expected(3, Bytes(12, 0));
            // For cut = 13 the last byte, at = 12, is column 0 of stored row 1. That is the middle
            // row of the raster in both directions, while stored row 0 lands at row 0 or row 2.
            for (std::size_t at = 0; at < cut; ++at) {
                const std::size_t fileRow = at / 12;
                const std::size_t row = topDown ? fileRow : 2 - fileRow;
                expected[row][at % 12] = padded[row][at % 12];
            }

            TBitmap bitmap;
            LoadBytes(bitmap, f.Build());
            EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
            EXPECT_EQ(ScanLinesOf(bitmap), expected)
                << (topDown ? "top-down" : "bottom-up") << ", " << cut << " bytes";
            // Only complete rows of 12 count as present: 13 bytes give 3 - 1 = 2 missing, and 35
            // give 3 - 2 = 1 although every colour byte of that row is there.
            EXPECT_EQ(bitmap.MissingRows(), static_cast<int>(3 - cut / 12))
                << (topDown ? "top-down" : "bottom-up") << ", " << cut << " bytes";
        }
    }
}

// Run-length data that ends before its end-of-bitmap code and its top row
// lacks the rows from the one it was drawing up; skipping rows on purpose
// (a delta, an early end of bitmap) is not a lack.
TEST(BmpReader, RunLengthDataCutShortCountsTheRowsItLacks) {
    struct Case {
        const char* name;
        Bytes data;
        int missing;
    };
    // The row being drawn when the data ends counts as missing: 02 01 alone leaves all 3. After 04
    // 01 00 00 the end-of-line code has moved on to the middle row, so 2 are missing. A delta of
    // three rows up leaves the picture at the top, and nothing is missing.
    const Case cases[] = {
        {"ends with its end-of-bitmap code", {0x04, 0x01, 0x00, 0x00, 0x00, 0x01}, 0},
        {"ends at once", {}, 3},
        {"ends inside the bottom row", {0x02, 0x01}, 3},
        {"ends after the bottom row", {0x04, 0x01, 0x00, 0x00}, 2},
        {"ends inside an absolute run", {0x04, 0x01, 0x00, 0x00, 0x00, 0x04, 0x01}, 2},
        {"ends inside a delta", {0x00, 0x02, 0x01}, 3},
        {"ends after a delta past the top", {0x00, 0x02, 0x00, 0x03}, 0},
        {"every row ended, no end of bitmap", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        BmpFile file = Header(kInfoHeader, 4, 3, 8);
        file.compression = kRle8;
        file.palette = DistinctPalette(16);
        file.coloursUsed = 16;
        file.pixels = c.data;
        TBitmap bitmap;
        LoadBytes(bitmap, file.Build());
        EXPECT_EQ(bitmap.MissingRows(), c.missing) << c.name;
    }
}

// A header as large as a raster may be, with only a few bytes of data: loads,
// and costs no more than the bytes touched.
TEST(BmpReader, BigHeaderWithFewBytesLoadsBlackBeyondThem) {
    // Rows of 24000 bytes, 192 million in all, stay within what a raster may have, unlike the Huge
    // cases above.
    BmpFile f = Header(kInfoHeader, 8000, 8000, 24);
    f.pixels = {1, 2, 3, 4, 5, 6, 7};
    TBitmap bitmap;
    LoadBytes(bitmap, f.Build());
    // Stops the test here if the size is wrong, since the lines below read rows up to 7999.
    ASSERT_EQ(bitmap.Height(), 8000);
    // The height is positive, so the first bytes of the pixel data belong to the last scan line.
    // Row 7998 would be next in the file, and none of it is there.
    const std::uint8_t* bottom = bitmap.ScanLine(7999);
    EXPECT_EQ(Bytes(bottom, bottom + 9), (Bytes{1, 2, 3, 4, 5, 6, 7, 0, 0}));
    EXPECT_EQ(bitmap.ScanLine(0)[0], 0);
    EXPECT_EQ(bitmap.ScanLine(7998)[0], 0);
}

// ---------------------------------------------------------------------------
// Files written by other programs, checked against Pillow's reading of them
// (tests/platform/raster/make_bmp_fixtures.py makes both).

struct FixtureCase {
    // The file name without its extension, shared by the .bmp and the .ppm that holds the expected
    // pixels.
    std::string name;
    TPixelFormat format;
};

std::ostream& operator<<(std::ostream& out, const FixtureCase& c) {
    return out << c.name;
}

class AgreesWithPillow : public testing::TestWithParam<FixtureCase> {};

TEST_P(AgreesWithPillow, OnEveryPixel) {
    const std::string base = std::string(CORVANEL_TEST_DATA) + "/" + GetParam().name;
    const std::optional<Pnm> expected = ReadPnm(base + ".ppm");
    // Must stop the test, because expected is dereferenced from here on.
    ASSERT_TRUE(expected) << base << ".ppm";
    ASSERT_EQ(expected->channels, 3) << base << ".ppm";

    TBitmap bitmap;
    bitmap.LoadFromFile(base + ".bmp");
    // Checked before the conversion, which would hide the format the file was loaded in.
    EXPECT_EQ(bitmap.PixelFormat(), GetParam().format);
    // Brings palette, 16-bit, 32-bit and run-length rasters to three bytes a pixel, so one loop
    // can compare them all.
    const TBitmap rgb = To24Bit(bitmap);
    // The sizes have to agree before the loop, which uses them to index into the samples.
    ASSERT_EQ(rgb.Width(), expected->width);
    ASSERT_EQ(rgb.Height(), expected->height);
    for (int y = 0; y < rgb.Height(); ++y) {
        for (int x = 0; x < rgb.Width(); ++x) {
            const std::uint8_t* ours = rgb.ScanLine(y) + 3 * x;
            // The samples lie row after row without padding, three to a pixel. The cast comes
            // first so that the product is computed in std::size_t rather than int.
            const std::uint8_t* theirs =
                &expected->samples[(static_cast<std::size_t>(y) * expected->width + x) * 3];
            // The raster stores blue, green, red and the PPM red, green, blue, hence the reversed
            // indices. ASSERT stops at the first differing pixel instead of reporting thousands.
            ASSERT_EQ((Bytes{ours[2], ours[1], ours[0]}), (Bytes{theirs[0], theirs[1], theirs[2]}))
                << "pixel " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bmp, AgreesWithPillow,
                         testing::Values(FixtureCase{"pillow-1bit", pf1bit},
                                         FixtureCase{"pillow-8bit-palette", pf8bit},
                                         FixtureCase{"pillow-24bit", pf24bit},
                                         FixtureCase{"pillow-32bit", pf32bit},
                                         FixtureCase{"imagemagick-4bit", pf4bit},
                                         FixtureCase{"imagemagick-rle8", pfDevice},
                                         FixtureCase{"imagemagick-v5-rgb565", pf16bit},
                                         FixtureCase{"negative-height", pf24bit}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest names may not contain dashes, but the files on disk do,
                             // so only this copy of the name is changed.
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace platform
