// The image store's Load on any bytes under a name the first byte chooses
// (".bmp" or ".jpg" in either case, or an extension the store refuses), into
// a store that already holds a picture, as the window's Open does. Load never
// raises; after it the store is in the state its contract describes, and a
// picture that loaded goes through the Thin and Save commands.

#include <cstdint>

#include "FuzzSupport.h"

namespace {

// The first byte picks the name: the signatures of both formats go to their
// own reader, every other byte to one of the names, so the fuzzer also feeds
// each reader the other's files.
const char* Extension(std::uint8_t first) {
    if (first == 'B') return ".bmp";
    if (first == 0xFF) return ".jpg";
    static const char* const kNames[] = {".bmp", ".jpg", ".BMP", ".Jpg", ".jpeg"};
    return kNames[first % (sizeof kNames / sizeof kNames[0])];
}

bool KnownExtension(const std::string& extension) {
    return extension != ".jpeg";
}

// The picture the store holds before each load: 3 x 2 pixels, 24 bits.
const std::string& EarlierPicture() {
    static const std::string name = [] {
        const std::uint8_t file[] = {
            'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
            40,  0,   0,  0, 3, 0, 0, 0, 2, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0,
            24,  0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0,  // info header
            1,   2,   3,  4, 5, 6, 7, 8, 9, 0, 0,  0,                           // bottom row
            9,   8,   7,  6, 5, 4, 3, 2, 1, 0, 0,  0,                           // top row
        };
        const std::string path = fuzz::TheScratch().File("earlier.bmp");
        fuzz::WriteFile(path, file, sizeof file);
        return path;
    }();
    return name;
}

// After a failed load the old picture is gone but its size stays, so a pixel
// operation inside that size meets a raster without the row.
void CheckFailedLoad(Cimg& store) {
    fuzz::Expect(store.Bitmap() != nullptr && store.Bitmap()->Empty(),
                 "a failed load leaves an empty raster");
    fuzz::Expect(store.GetWidth() == 3 && store.GetHeight() == 2,
                 "a failed load keeps the earlier size");
    fuzz::Expect(!store.Is24Bit(), "an empty raster is not 24-bit");
    try {
        store.GetR(0, 0);
        fuzz::Broken("a pixel of the stale size is read from an empty raster");
    } catch (const platform::Error& e) {
        fuzz::Expect(e.reason() == platform::Reason::ScanLineOutOfRange,
                     "the stale size meets the row-range error");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::AddDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string extension = Extension(size > 0 ? data[0] : 0);
    const std::string name = fuzz::TheScratch().File("input" + extension);
    fuzz::WriteFile(name, data, size);
    const bool jpeg = extension == ".jpg" || extension == ".Jpg";
    if (jpeg && !fuzz::JpegDecodeIsCheap(name, false)) {
        std::remove(name.c_str());
        return 0;
    }

    Cimg store;
    fuzz::Expect(store.Load(EarlierPicture()), "the earlier picture loads");
    const platform::TBitmap* earlier = store.Bitmap();
    const bool loaded = store.Load(name);
    std::remove(name.c_str());

    if (!KnownExtension(extension)) {
        fuzz::Expect(!loaded, "an unknown extension fails");
        fuzz::Expect(store.Bitmap() == earlier && !earlier->Empty(),
                     "an unknown extension leaves the picture");
        fuzz::Expect(store.GetWidth() == 3 && store.GetHeight() == 2,
                     "an unknown extension leaves the size");
        return 0;
    }
    if (!loaded) {
        CheckFailedLoad(store);
        return 0;
    }
    fuzz::Expect(store.GetWidth() == static_cast<std::uint32_t>(store.Bitmap()->Width()) &&
                     store.GetHeight() == static_cast<std::uint32_t>(store.Bitmap()->Height()),
                 "a load records the raster's size");
    fuzz::Exercise(store);
    return 0;
}
