#pragma once

// What the three harnesses share: a scratch folder for the files the readers
// need, the default libFuzzer limits, and the program's own use of a loaded
// picture (pixel operations, binarisation, thinning, saving) with checks of
// the contracts each step promises.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/engine/Binarize.h"
#include "app/engine/Thinning.h"
#include "image/Cimg.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Jpeg.h"
#include "platform/system/Error.h"

namespace fuzz {

// Pictures above this many pixels are loaded but not worked on: a pass over
// hundreds of millions of pixels takes seconds a run, and the hostile-size
// measurements cover them outside the fuzzer.
inline constexpr std::int64_t kModestPixels = std::int64_t{1} << 16;
// A JPEG picture above this many pixels that the raster would accept is not
// decoded: libjpeg fills a short file's missing rows with grey, which costs
// as much as decoding real data. Refusals past the raster limit stay cheap
// and are always tried.
inline constexpr std::int64_t kDecodePixels = std::int64_t{1} << 24;
// Thinning runs on the top-left corner of this size: its passes grow with
// the picture's side, and the corner holds every neighbourhood the engine
// knows.
inline constexpr int kThinSide = 48;

// Says what broke and aborts, which libFuzzer records as a crash.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "contract broken: %s\n", what);
    std::abort();
}

inline void Expect(bool ok, const char* what) {
    if (!ok) Broken(what);
}

// A private folder on a memory file system when there is one, removed when
// the process ends; the readers take file names, not bytes.
class Scratch {
public:
    Scratch() {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/corvanel-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) Broken("cannot make the scratch folder");
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

inline void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) Broken("cannot write the input file");
    if (size > 0 && std::fwrite(data, 1, size, out) != size) Broken("cannot write the input file");
    std::fclose(out);
}

inline std::int64_t Pixels(std::int64_t width, std::int64_t height) {
    return width * height;
}

// libFuzzer's settings, unless the command line gives them. A single
// allocation never passes the raster limit (1 GiB) by more than a little;
// the process as a whole holds at most a raster and the decoder's buffers
// within that limit, the input and the sanitizers' bookkeeping. A header
// that promises a big raster costs the sanitizers a pass over its shadow
// memory, so inputs are favoured by their speed, or such headers take over.
inline void AddDefaultFlags(int* argc, char*** argv) {
    static const char* const kDefaults[] = {"-rss_limit_mb=2048", "-malloc_limit_mb=1088",
                                            "-timeout=60", "-entropic_scale_per_exec_time=1"};
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    for (const char* flag : kDefaults) {
        const std::size_t nameLength = std::strchr(flag, '=') - flag + 1;
        bool given = false;
        for (int i = 1; i < *argc; ++i) given |= std::strncmp((*argv)[i], flag, nameLength) == 0;
        if (!given) args.insert(args.begin() + 1, const_cast<char*>(flag));
    }
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

// ---- The program's use of a loaded picture.

// Positions the pixel operations must ignore, whatever the picture.
inline void CheckOutsideIgnored(Cimg& store) {
    const int w = static_cast<int>(store.GetWidth());
    const int h = static_cast<int>(store.GetHeight());
    const int outside[][2] = {{-1, 0}, {0, -1}, {w, 0}, {0, h}, {w, h}, {INT32_MIN, INT32_MAX}};
    for (const auto& p : outside) {
        store.SetRGB(p[0], p[1], 77);
        Expect(store.GetR(p[0], p[1]) == 0, "a read outside the picture gives 0");
        Expect(store.GetB(p[0], p[1]) == 0, "a read outside the picture gives 0");
    }
}

// A write is seen by the next read of the same place, on every kind of raster.
inline void CheckWritesStick(Cimg& store) {
    const int w = static_cast<int>(store.GetWidth());
    const int h = static_cast<int>(store.GetHeight());
    const int corners[][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
    std::uint8_t value = 1;
    for (const auto& p : corners) {
        store.SetRGB(p[0], p[1], value);
        Expect(store.GetR(p[0], p[1]) == value, "SetRGB is read back through GetR");
        Expect(store.GetB(p[0], p[1]) == value, "SetRGB is read back through GetB");
        value = static_cast<std::uint8_t>(value * 3 + 50);
    }
    Expect(store.Is24Bit(), "a picture written through the store is 24-bit");
}

inline std::vector<std::uint8_t> RedBytes(Cimg& store) {
    std::vector<std::uint8_t> values;
    for (int y = 0; y < static_cast<int>(store.GetHeight()); ++y)
        for (int x = 0; x < static_cast<int>(store.GetWidth()); ++x)
            values.push_back(store.GetR(x, y));
    return values;
}

// Binarisation leaves only black and white, the same in all three bytes.
inline void CheckBinarized(Cimg& store) {
    for (int y = 0; y < static_cast<int>(store.GetHeight()); ++y) {
        const std::uint8_t* row = store.Row(y);
        for (std::uint32_t x = 0; x < store.GetWidth(); ++x) {
            const std::uint8_t* p = row + 3 * x;
            Expect(p[0] == 0 || p[0] == 255, "binarised pixel is black or white");
            Expect(p[1] == p[0] && p[2] == p[0], "binarised pixel is grey");
        }
    }
}

// Thinning only whitens black pixels inside its bounds, and leaves no mark.
inline void ThinAndCheck(Cimg& store) {
    const int w = static_cast<int>(store.GetWidth());
    const int h = static_cast<int>(store.GetHeight());
    const int W = w < kThinSide ? w : kThinSide;
    const int H = h < kThinSide ? h : kThinSide;
    const std::vector<std::uint8_t> before = RedBytes(store);
    const int passes = Thin(store, W, H);
    Expect(passes >= 1, "thinning runs at least one pass");
    const std::vector<std::uint8_t> after = RedBytes(store);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (x >= W || y >= H) {
                Expect(after[i] == before[i], "thinning leaves pixels outside its bounds alone");
            } else {
                Expect(after[i] == 0 || after[i] == 255, "thinning leaves black or white");
                Expect(after[i] == before[i] || before[i] == 0, "thinning only whitens black");
            }
        }
    }
}

// Saves the store's raster and reads it back: the same 24-bit picture.
inline void SaveAndCheck(Cimg& store) {
    const platform::TBitmap& raster = *store.Bitmap();
    const std::string name = TheScratch().File("saved.bmp");
    raster.SaveToFile(name);
    platform::TBitmap again;
    again.LoadFromFile(name);
    std::remove(name.c_str());
    Expect(again.Width() == raster.Width() && again.Height() == raster.Height(),
           "a saved picture reads back at its size");
    Expect(again.PixelFormat() == platform::pf24bit, "a thinned picture saves as 24-bit");
    const std::size_t used = 3 * static_cast<std::size_t>(raster.Width());
    for (int y = 0; y < raster.Height(); ++y)
        Expect(std::memcmp(again.ScanLine(y), raster.ScanLine(y), used) == 0,
               "a saved picture reads back with its pixels");
}

// The Thin and Save commands on a store that has just loaded a picture. A
// platform error (a raster too large to convert to 24 bits) ends the command
// as it would in the window.
inline void Exercise(Cimg& store) {
    try {
        CheckOutsideIgnored(store);
        const std::int64_t pixels = Pixels(store.GetWidth(), store.GetHeight());
        // Past the modest size only a 24-bit raster is touched: any other
        // becomes one first, a pass over every pixel.
        if (pixels > kModestPixels && !store.Is24Bit()) return;
        CheckWritesStick(store);
        if (pixels > kModestPixels) return;
        Binarize(store, 128);
        CheckBinarized(store);
        ThinAndCheck(store);
        SaveAndCheck(store);
    } catch (const platform::Error& e) {
        Expect(e.reason() == platform::Reason::TooLarge,
               "a command on a loaded picture fails only for its size");
    }
}

// A cheap look at a JPEG file's header: false when decoding it would be slow
// (see kDecodePixels). An 8-bit result (grey, or quantised) takes a byte a
// pixel, a 24-bit one three.
inline bool JpegDecodeIsCheap(const std::string& fileName, bool quantise) {
    platform::TJPEGImage jpeg;
    try {
        jpeg.LoadFromFile(fileName);
    } catch (const platform::Error&) {
        return true;
    }
    const std::int64_t pixels = Pixels(jpeg.Width(), jpeg.Height());
    const std::int64_t bytesPerPixel = quantise || jpeg.Grayscale() ? 1 : 3;
    const bool refused =
        pixels * bytesPerPixel > static_cast<std::int64_t>(platform::MaxPixelBytes());
    return pixels <= kDecodePixels || refused;
}

}  // namespace fuzz
