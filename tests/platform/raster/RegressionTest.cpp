// Hostile input: files built to cost time or memory, and the cases the fuzz
// harnesses (fuzz/) found, each built here from a small committed picture.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <jerror.h>

#include "image/Cimg.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Jpeg.h"
#include "platform/system/Error.h"
#include "platform/system/Messages.h"
#include "support/BmpBuilder.h"
#include "support/JpegSegments.h"
#include "support/TestFiles.h"

namespace {

using platform::Error;
using platform::Reason;
using platform::TBitmap;
using platform::TJPEGImage;
using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

// ---- JPEG files taken apart into scans.

// Where the entropy-coded data after a scan header ends.
std::size_t ScanEnd(const Bytes& file, std::size_t sos) {
    return ScanDataEnd(file, SegmentEnd(file, sos));
}

struct Scan {
    std::size_t begin;  // its FF DA marker
    std::size_t end;    // past its data
};

// Every scan of the file, in order, and the frame header's offset.
struct JpegLayout {
    std::size_t sof = 0;
    std::vector<Scan> scans;
};

JpegLayout Layout(const Bytes& file) {
    JpegLayout layout;
    std::size_t at = 2;  // past the start-of-image marker
    while (at + 3 < file.size() && file[at] == 0xFF && file[at + 1] != 0xD9) {
        const std::uint8_t code = file[at + 1];
        if (code == kSof0 || code == kSof2) layout.sof = at;
        if (code == kSos) {
            layout.scans.push_back({at, ScanEnd(file, at)});
            at = layout.scans.back().end;
        } else {
            at = SegmentEnd(file, at);
        }
    }
    return layout;
}

// The file with its first scan repeated until it has `total` scans. A repeated
// scan only draws a warning from the library, so the file decodes as long as
// the scans are allowed.
Bytes WithScans(const Bytes& file, std::size_t total) {
    const JpegLayout layout = Layout(file);
    EXPECT_FALSE(layout.scans.empty());
    EXPECT_LE(layout.scans.size(), total);
    const Scan first = layout.scans.front();
    Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(first.end));
    for (std::size_t i = layout.scans.size(); i < total; ++i)
        out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(first.begin),
                   file.begin() + static_cast<std::ptrdiff_t>(first.end));
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(first.end), file.end());
    EXPECT_EQ(Layout(out).scans.size(), total);
    return out;
}

// The file declaring another size; its data then covers only the first blocks
// and the library reads the rest of each scan as empty.
Bytes Resized(Bytes file, unsigned width, unsigned height) {
    const std::size_t sof = Layout(file).sof;
    EXPECT_NE(sof, 0u);
    SetFrameSize(file, sof, width, height);
    return file;
}

class HostileJpeg : public testing::Test {
protected:
    // Decodes the bytes; the platform error's reason and text, or nothing.
    std::optional<Error> DecodeError(const Bytes& bytes) {
        const std::string name = dir_.File("hostile.jpg");
        WriteBytes(name, bytes);
        TJPEGImage jpeg;
        jpeg.LoadFromFile(name);
        TBitmap raster;
        try {
            raster.Assign(jpeg);
        } catch (const Error& e) {
            EXPECT_TRUE(raster.Empty());
            return e;
        }
        EXPECT_EQ(raster.Width(), jpeg.Width());
        EXPECT_EQ(raster.Height(), jpeg.Height());
        return std::nullopt;
    }

    TempDir dir_;
};

// Each scan is a pass over the picture, so the scans a file may have shrink as
// the picture grows: 1000 for a small one, as many as keep the passes within
// 32 Mi blocks for a bigger one, and never fewer than 100.
TEST_F(HostileJpeg, ScansAreLimitedInProportionToThePicture) {
    const Bytes colour = ReadBytes(DataFile("colour-progressive.jpg"));  // 37 x 23
    const Bytes grey = ReadBytes(DataFile("grey-progressive.jpg"));
    // 2048 x 2048 grey: 65536 blocks, so 512 scans.
    const Bytes bigGrey = Resized(grey, 2048, 2048);
    struct Case {
        const char* name;
        Bytes file;
        bool decodes;
    };
    const Case cases[] = {
        {"small picture, 1000 scans", WithScans(colour, 1000), true},
        {"small picture, 1001 scans", WithScans(colour, 1001), false},
        {"small grey picture, 5000 scans", WithScans(grey, 5000), false},
        {"2048 x 2048 grey, 512 scans", WithScans(bigGrey, 512), true},
        {"2048 x 2048 grey, 513 scans", WithScans(bigGrey, 513), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Error> error = DecodeError(c.file);
        ASSERT_EQ(error.has_value(), !c.decodes) << (error ? error->what() : "decoded");
        if (error) {
            EXPECT_EQ(error->reason(), Reason::TooLarge);
            EXPECT_EQ(std::string(error->what()), platform::messages::kOutOfResources);
        }
    }
}

// The library's buffers share the raster's limit: a progressive picture whose
// raster fits but whose raster and coefficients together do not is refused
// before either is filled.
TEST_F(HostileJpeg, ProgressiveBuffersShareTheRasterLimit) {
    // 4:2:0, 15000 x 15000: a 675 MB raster and 675 MB of coefficients.
    const Bytes file = Resized(ReadBytes(DataFile("colour-progressive.jpg")), 15000, 15000);
    const std::optional<Error> error = DecodeError(file);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->reason(), Reason::Jpeg);
    EXPECT_EQ(std::string(error->what()), platform::messages::JpegError(JERR_NO_BACKING_STORE));
}

// ---- Hostile headers through the image store.

// Headers of 60000 x 60000 pixels followed by a few bytes: the store refuses
// them and is left as after any failed load.
TEST(HostileHeaders, FailToLoadIntoTheStoreLeavingTheEarlierSize) {
    BmpFile bmp;
    bmp.width = 60000;
    bmp.height = 60000;
    bmp.pixels = Bytes(16, 0x55);
    const Bytes baseline = Resized(ReadBytes(DataFile("colour-baseline.jpg")), 60000, 60000);
    const Bytes progressive = Resized(ReadBytes(DataFile("colour-progressive.jpg")), 60000, 60000);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"huge.bmp", bmp.Build()},
        {"huge.jpg", Bytes(baseline.begin(), baseline.begin() + Layout(baseline).scans[0].end)},
        {"huge-progressive.jpg", progressive},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cimg store;
        ASSERT_TRUE(store.Load(DataFile("pillow-24bit.bmp")));
        const std::uint32_t width = store.GetWidth();
        const std::uint32_t height = store.GetHeight();
        WriteBytes(dir.File(c.name), c.file);
        EXPECT_FALSE(store.Load(dir.File(c.name)));
        ASSERT_NE(store.Bitmap(), nullptr);
        EXPECT_TRUE(store.Bitmap()->Empty());
        EXPECT_EQ(store.GetWidth(), width);
        EXPECT_EQ(store.GetHeight(), height);
    }
}

}  // namespace
