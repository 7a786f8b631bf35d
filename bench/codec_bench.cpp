// Times reading and writing a line drawing as PNG and as TIFF G4 against the
// BMP path, all in one run, and prints the ratios (the target: each within
// 3x of BMP).
//
//   corvanel-codec-bench [--side N] [--repeats N]
//
// Writing starts from the 24-bit raster a thinning leaves and ends with the
// file on disk: BMP through TBitmap::SaveToFile, which writes a temporary
// file, syncs it and renames it over the target; PNG and TIFF are encoded in
// memory and written the same way. Reading ends with the 24-bit raster the
// engine works on: BMP gives it at once, PNG and TIFF give a 1-bit raster
// that the store converts on its first row. Each step is timed `repeats`
// times and the fastest is kept.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchPictures.h"
#include "platform/formats/PictureFormat.h"
#include "platform/formats/Png.h"
#include "platform/formats/Tiff.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/PixelConversion.h"
#include "platform/system/MemoryLimit.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::TBitmap;
using Bytes = std::vector<std::uint8_t>;

double Fastest(int repeats, const std::function<void()>& step) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        step();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

// As the BMP writer does: a temporary file beside the target, synced, then
// renamed over it.
void WriteSynced(const std::string& fileName, const Bytes& bytes) {
    const std::string temporary = fileName + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot create " + temporary);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("cannot write " + temporary);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("cannot sync " + temporary);
    std::filesystem::rename(temporary, fileName);
}

TBitmap LoadAs24Bit(const std::string& fileName) {
    TBitmap picture;
    platform::LoadPictureByContent(fileName, picture);
    return platform::To24Bit(picture);
}

struct Format {
    const char* name;
    std::string file;
    Bytes (*encode)(const TBitmap&);  // none for BMP
};

struct Timing {
    double encode = 0;  // in memory
    double write = 0;   // encoding and the file on disk
    double read = 0;    // the file's own raster
    double read24 = 0;  // and converted to 24 bits
    std::uintmax_t bytes = 0;
};

Timing Measure(const Format& format, const TBitmap& drawing, int repeats) {
    Timing t;
    if (format.encode == nullptr) {
        t.write = Fastest(repeats, [&] { drawing.SaveToFile(format.file); });
    } else {
        t.encode = Fastest(repeats, [&] { format.encode(drawing); });
        t.write = Fastest(repeats, [&] { WriteSynced(format.file, format.encode(drawing)); });
    }
    t.bytes = std::filesystem::file_size(format.file);
    TBitmap kept;
    t.read = Fastest(repeats, [&] { platform::LoadPictureByContent(format.file, kept); });
    t.read24 = Fastest(repeats, [&] { kept = LoadAs24Bit(format.file); });
    const bool sameSize = kept.Width() == drawing.Width() && kept.Height() == drawing.Height();
    for (int y = 0; sameSize && y < drawing.Height(); ++y)
        if (std::memcmp(kept.ScanLine(y), drawing.ScanLine(y), 3 * std::size_t(drawing.Width())) !=
            0)
            throw std::runtime_error(std::string(format.name) + " reads back other pixels");
    if (!sameSize) throw std::runtime_error(std::string(format.name) + " reads back another size");
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int side = 4096;
    int repeats = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--side") == 0)
            side = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeats") == 0)
            repeats = std::atoi(argv[i + 1]);
    }
    if (side <= 0 || repeats <= 0 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s [--side N] [--repeats N]\n", argv[0]);
        return 2;
    }

    // The command line's limit, so that big sides are measured too.
    platform::SetMaxPixelBytes(platform::MaxPixelBytesFor(platform::PhysicalMemoryBytes()));
    const auto folder = std::filesystem::temp_directory_path() / "corvanel-codec-bench";
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "source.bmp").string();
    bench::SaveAsBmp(bench::LineDrawing(side), source);
    TBitmap drawing;
    drawing.LoadFromFile(source);

    const Format formats[] = {
        {"BMP", (folder / "drawing.bmp").string(), nullptr},
        {"PNG", (folder / "drawing.png").string(), platform::EncodePng},
        {"TIFF G4", (folder / "drawing.tif").string(), platform::EncodeTiff},
    };
    std::printf("%dx%d line drawing, fastest of %d (ms)\n", side, side, repeats);
    std::printf("%-8s %12s %9s %9s %9s %9s %10s %10s\n", "format", "bytes", "encode", "write",
                "read", "read+24", "write/BMP", "read/BMP");
    Timing bmp;
    int status = 0;
    for (const Format& format : formats) {
        const Timing t = Measure(format, drawing, repeats);
        if (format.encode == nullptr) bmp = t;
        const double writeRatio = t.write / bmp.write;
        const double readRatio = t.read24 / bmp.read24;
        std::printf("%-8s %12ju %9.1f %9.1f %9.1f %9.1f %10.2f %10.2f\n", format.name, t.bytes,
                    t.encode, t.write, t.read, t.read24, writeRatio, readRatio);
        if (writeRatio > 3 || readRatio > 3) status = 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
