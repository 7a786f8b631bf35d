// Reading input files: streams (FIFOs, pipes named /proc/self/fd/N) give the
// readers what a regular file gives them, nothing is read past the cap, and
// a JPEG is read only up to the end of its stream. How much a case read is
// taken from /proc/self/io, which counts every byte the process reads.

#include "platform/system/InputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/raster/Bitmap.h"
#include "platform/raster/Jpeg.h"
#include "platform/raster/JpegEnd.h"
#include "platform/system/Error.h"
#include "support/BmpBuilder.h"
#include "support/RasterRows.h"
#include "support/TestFiles.h"

namespace platform {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Bytes this process has read so far, by every read call.
std::uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.rfind("rchar:", 0) == 0) return std::stoull(line.substr(6));
    return 0;
}

// Bytes served to a reader from a thread, through a FIFO in a folder or an
// anonymous pipe named /proc/self/fd/N. The thread writes them, then
// `forever` over and over until the reader goes away, and closes its end.
// Or, without a thread, the bytes in a memory file named /proc/self/fd/N, as
// standard input spooled for the readers.
class Stream {
public:
    enum Kind { Fifo, Pipe, Memfd };

    Stream(Kind kind, const TempDir& dir, Bytes bytes, Bytes forever = {}) {
        int writeEnd = -1;
        if (kind == Memfd) {
            readEnd_ = ::memfd_create("spooled", MFD_CLOEXEC);
            path_ = "/proc/self/fd/" + std::to_string(readEnd_);
            WriteAll(readEnd_, bytes);
            return;
        }
        if (kind == Fifo) {
            path_ = dir.File("stream");
            ::mkfifo(path_.c_str(), 0600);
        } else {
            int ends[2];
            if (::pipe(ends) != 0) return;
            readEnd_ = ends[0];
            writeEnd = ends[1];
            path_ = "/proc/self/fd/" + std::to_string(readEnd_);
        }
        writer_ =
            std::thread([this, writeEnd, bytes = std::move(bytes), forever = std::move(forever)] {
                // A reader that leaves early gives EPIPE here, not a signal.
                sigset_t pipeSignal;
                sigemptyset(&pipeSignal);
                sigaddset(&pipeSignal, SIGPIPE);
                ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
                const int fd = writeEnd >= 0 ? writeEnd : ::open(path_.c_str(), O_WRONLY);
                if (WriteAll(fd, bytes))
                    while (!forever.empty() && WriteAll(fd, forever)) continue;
                ::close(fd);
                done_ = true;
            });
    }
    ~Stream() {
        if (readEnd_ >= 0) {
            ::close(readEnd_);  // the last reader of a pipe: the writer fails
        } else {
            // A FIFO's writer waits in its open for a reader, and fails to
            // write once there is none: a reader that comes and goes
            // releases it either way.
            while (!done_) {
                const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (writer_.joinable()) writer_.join();
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    const std::string& Path() const { return path_; }

private:
    static bool WriteAll(int fd, const Bytes& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string path_;
    int readEnd_ = -1;
    std::atomic<bool> done_{false};
    std::thread writer_;
};

const char* KindName(Stream::Kind kind) {
    return kind == Stream::Fifo ? "FIFO" : kind == Stream::Pipe ? "pipe" : "memory file";
}

// ---------------------------------------------------------------------------
// Streams read like files.

struct BmpCase {
    const char* name;
    Bytes file;
};

std::vector<BmpCase> BmpCases() {
    auto picture = [](std::size_t gap, std::optional<std::uint32_t> offset, std::size_t keep) {
        BmpFile f;
        f.width = 50;
        f.height = 40;
        f.gap = gap;
        f.pixelOffset = offset;
        Rows rows(40, Bytes(150));
        int value = 0;
        for (Bytes& row : rows)
            for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(value++ * 13 + 1);
        f.pixels = FileRows(rows);
        f.pixels.resize(std::min(f.pixels.size(), keep));
        return f.Build();
    };
    BmpFile rle;
    rle.width = 4;
    rle.height = 3;
    rle.bitCount = 8;
    rle.compression = kRle8;
    rle.palette = DistinctPalette(4);
    rle.coloursUsed = 4;
    rle.pixels = {0x04, 0x01, 0x00, 0x00, 0x02, 0x02, 0x02, 0x03, 0x00, 0x01};
    return {
        {"24-bit", picture(0, std::nullopt, SIZE_MAX)},
        {"pixels after a gap", picture(300, std::nullopt, SIZE_MAX)},
        // The offset points past the end, so the pixels follow the table.
        {"a pixel offset past the end", picture(0, 1u << 20, SIZE_MAX)},
        {"a pixel offset past the end of a short file", picture(0, 54 + 152 * 20, 152 * 10)},
        {"cut short", picture(0, std::nullopt, 152 * 25 + 7)},
        {"run-length", rle.Build()},
        {"empty", {}},
    };
}

void ExpectSameRaster(const TBitmap& got, const TBitmap& expected) {
    EXPECT_EQ(got.Empty(), expected.Empty());
    EXPECT_EQ(got.Width(), expected.Width());
    EXPECT_EQ(got.Height(), expected.Height());
    EXPECT_EQ(got.PixelFormat(), expected.PixelFormat());
    EXPECT_EQ(got.MissingRows(), expected.MissingRows());
    EXPECT_EQ(ScanLinesOf(got), ScanLinesOf(expected));
}

TEST(InputFile, BmpFilesReadFromAStreamAsFromAFile) {
    for (const BmpCase& c : BmpCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.File("picture.bmp"), c.file);
        TBitmap expected;
        expected.LoadFromFile(dir.File("picture.bmp"));
        for (const Stream::Kind kind : {Stream::Fifo, Stream::Pipe, Stream::Memfd}) {
            SCOPED_TRACE(KindName(kind));
            Stream stream(kind, dir, c.file);
            TBitmap got;
            got.LoadFromFile(stream.Path());
            ExpectSameRaster(got, expected);
        }
    }
}

TEST(InputFile, JpegFilesReadFromAStreamAsFromAFile) {
    for (const char* name :
         {"colour-baseline.jpg", "colour-progressive.jpg", "grey.jpg", "truncated-baseline.jpg"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        TJPEGImage fromFile;
        fromFile.LoadFromFile(DataFile(name));
        TBitmap expected;
        expected.Assign(fromFile);
        for (const Stream::Kind kind : {Stream::Fifo, Stream::Pipe, Stream::Memfd}) {
            SCOPED_TRACE(KindName(kind));
            Stream stream(kind, dir, ReadBytes(DataFile(name)));
            TJPEGImage jpeg;
            jpeg.LoadFromFile(stream.Path());
            EXPECT_EQ(jpeg.Data(), fromFile.Data());
            TBitmap got;
            got.Assign(jpeg);
            ExpectSameRaster(got, expected);
        }
    }
}

// ---------------------------------------------------------------------------
// The cap.

TEST(InputFile, ReadsUpToTheCapAndRefusesOneByteMore) {
    const std::size_t cap = 200000;
    for (const Stream::Kind kind : {Stream::Fifo, Stream::Pipe}) {
        for (const std::size_t size : {cap - 1, cap, cap + 1, 10 * cap}) {
            SCOPED_TRACE((kind == Stream::Fifo ? "FIFO, " : "pipe, ") + std::to_string(size) +
                         " bytes");
            TempDir dir;
            Stream stream(kind, dir, Bytes(size, 7));
            InputFile file(stream.Path(), cap);
            Bytes got(size);
            if (size <= cap) {
                EXPECT_EQ(file.Read(got.data(), size), size);
                EXPECT_TRUE(file.AtEnd());
                continue;
            }
            try {
                file.Read(got.data(), size);
                ADD_FAILURE() << "read past the cap";
            } catch (const Error& e) {
                EXPECT_EQ(e.reason(), Reason::TooLarge);
            }
        }
    }
}

TEST(InputFile, TheCapFollowsTheMemoryLimit) {
    const std::size_t limit = MaxPixelBytes();
    SetMaxPixelBytes(std::size_t{1} << 20);
    const std::size_t small = InputByteCap();
    SetMaxPixelBytes(std::size_t{1} << 30);
    const std::size_t large = InputByteCap();
    SetMaxPixelBytes(SIZE_MAX);
    const std::size_t most = InputByteCap();
    SetMaxPixelBytes(limit);
    // Twice the largest picture, and room for what surrounds it.
    EXPECT_GE(small, std::size_t{2} << 20);
    EXPECT_EQ(large - small, 2 * ((std::size_t{1} << 30) - (std::size_t{1} << 20)));
    EXPECT_EQ(most, SIZE_MAX);
}

// ---------------------------------------------------------------------------
// JPEG files are read up to the end of their stream.

// The JPEG that a case starts from, and the same with an APP1 segment that
// holds a thumbnail's start and end markers.
Bytes Baseline() {
    return ReadBytes(DataFile("colour-baseline.jpg"));
}

Bytes WithThumbnailSegment() {
    const Bytes jpeg = Baseline();
    const Bytes segment = {0xFF, 0xE1, 0x00, 0x0C, 'E',  'x',  'i',
                           'f',  0,    0,    0xFF, 0xD8, 0xFF, 0xD9};
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(JpegReading, StopsAtTheEndOfTheStreamAndFailsFastOnNonsense) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the file's name
        std::optional<Bytes> stream;        // what must be kept; none: must fail
        std::uint64_t mostRead;
    };
    const Case cases[] = {
        {"/dev/zero named .jpg",
         [&] {
             fs::create_symlink("/dev/zero", dir.Path() / "zero.jpg");
             return dir.File("zero.jpg");
         },
         std::nullopt, 1 << 20},
        {"/dev/urandom named .jpg",
         [&] {
             fs::create_symlink("/dev/urandom", dir.Path() / "random.jpg");
             return dir.File("random.jpg");
         },
         std::nullopt, 4 << 20},
        {"a picture followed by a 1.5 GB sparse tail",
         [&] {
             WriteBytes(dir.File("tail.jpg"), Baseline());
             fs::resize_file(dir.File("tail.jpg"), 1'500'000'000);
             return dir.File("tail.jpg");
         },
         Baseline(), 1 << 20},
        {"a thumbnail's end marker inside a segment, junk after the stream",
         [&] {
             Bytes bytes = WithThumbnailSegment();
             bytes.resize(bytes.size() + 100000, 0x55);
             WriteBytes(dir.File("thumbnail.jpg"), bytes);
             return dir.File("thumbnail.jpg");
         },
         WithThumbnailSegment(), 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.make();
        const std::uint64_t before = BytesRead();
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromFile(name);
            ASSERT_TRUE(c.stream) << "loaded";
            EXPECT_EQ(jpeg.Data(), *c.stream);
        } catch (const Error& e) {
            EXPECT_FALSE(c.stream) << e.what();
        }
        EXPECT_LT(BytesRead() - before, c.mostRead);
    }
    // The segment is stepped over: the picture decodes as without it.
    TBitmap plain;
    TJPEGImage jpeg;
    jpeg.LoadFromFile(DataFile("colour-baseline.jpg"));
    plain.Assign(jpeg);
    jpeg.LoadFromFile(dir.File("thumbnail.jpg"));
    TBitmap withSegment;
    withSegment.Assign(jpeg);
    EXPECT_EQ(ScanLinesOf(withSegment), ScanLinesOf(plain));
}

// Entropy-coded data that never ends, through a FIFO: refused at the cap,
// which the memory limit sets.
TEST(JpegReading, AStreamThatNeverEndsIsRefusedAtTheCap) {
    const std::size_t limit = MaxPixelBytes();
    SetMaxPixelBytes(std::size_t{1} << 20);
    const std::size_t cap = InputByteCap();
    Bytes start = Baseline();
    const Bytes sos = {0xFF, 0xDA};
    start.erase(std::search(start.begin(), start.end(), sos.begin(), sos.end()) + 2 + 12,
                start.end());
    TempDir dir;
    Stream stream(Stream::Fifo, dir, start, Bytes(1 << 20, 0x55));
    const std::uint64_t before = BytesRead();
    try {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(stream.Path());
        ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
        EXPECT_EQ(e.reason(), Reason::TooLarge);
    }
    EXPECT_LE(BytesRead() - before, cap + (1 << 20));
    SetMaxPixelBytes(limit);
}

// ---------------------------------------------------------------------------
// Where a JPEG stream ends, whatever pieces its bytes come in.

TEST(JpegEnd, FindsTheEndWhateverThePieces) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::size_t> end;
    };
    const Case cases[] = {
        {"not a JPEG: two bytes are enough", {0x00, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}, 2},
        {"a lone 0xFF is not a start either", {0xFF, 0x00, 0xFF, 0xD8}, 2},
        {"start and end", {0xFF, 0xD8, 0xFF, 0xD9, 0x12}, 4},
        {"no end yet", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x01}, std::nullopt},
        {"an end marker inside a segment is skipped",
         {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x06, 0xFF, 0xD9, 0xFF, 0xD9, 0xFF, 0xD9, 0x77},
         12},
        {"a scan: stuffed bytes and restarts, then the end",
         {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x03, 0x01, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56, 0xFF,
          0xFF, 0xD9, 0x00},
         17},
        {"a scan followed by another segment",
         {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x12, 0xFF, 0xC4, 0x00, 0x04, 0xFF, 0xD9, 0xFF, 0xD9},
         15},
        {"junk and fill bytes before a marker",
         {0xFF, 0xD8, 0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xD9},
         8},
        {"a reserved marker: kept, for the decoder to refuse",
         {0xFF, 0xD8, 0xFF, 0x02, 0x00, 0x00},
         4},
        {"a second start of image", {0xFF, 0xD8, 0xFF, 0xD8, 0x00}, 4},
        {"a segment length below 2", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 0xFF, 0xD9}, 8},
    };
    for (const Case& c : cases) {
        for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
            JpegEnd end;
            std::optional<std::size_t> found;
            for (std::size_t at = 0; at < c.bytes.size() && !found; at += piece) {
                const std::size_t count = std::min(piece, c.bytes.size() - at);
                if (const auto used = end.Feed(std::span(c.bytes).subspan(at, count)))
                    found = at + *used;
            }
            EXPECT_EQ(found, c.end) << c.name << ", pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace platform
