// LoadPng: PNG files through libspng, decoded a row at a time into the
// raster.
//
// Every allocation the library makes is counted against what the raster
// limit leaves (see LibraryBudget), and the raster is made from the header
// before any row is decoded, so a hostile header costs no more than
// MaxPixelBytes() in all.

#include <spng.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/formats/Png.h"
#include "platform/raster/Bitmap.h"
#include "platform/system/ReadableFile.h"

namespace platform {
namespace {

// ---- The library's memory.

// libspng allocates through the functions below, on the thread that decodes.
// A decoding grants its thread a budget for as long as it runs; an
// allocation past what is left fails, and the library reports that.
thread_local std::size_t libraryBytesLeft = 0;

class LibraryBudget {
public:
    explicit LibraryBudget(std::size_t bytes) { libraryBytesLeft = bytes; }
    ~LibraryBudget() { libraryBytesLeft = 0; }
    LibraryBudget(const LibraryBudget&) = delete;
    LibraryBudget& operator=(const LibraryBudget&) = delete;

    // Takes bytes for the decoder's own use; false when they are not left.
    bool Take(std::size_t bytes) {
        if (bytes > libraryBytesLeft) return false;
        libraryBytesLeft -= bytes;
        return true;
    }
};

// Each block remembers its size, so freeing it gives the bytes back.
struct alignas(std::max_align_t) BlockHeader {
    std::size_t size;
};

void* Allocate(std::size_t size, bool zeroed) {
    size = std::max<std::size_t>(size, 1);
    if (size > libraryBytesLeft || size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    const std::size_t total = sizeof(BlockHeader) + size;
    auto* block = static_cast<BlockHeader*>(zeroed ? std::calloc(1, total) : std::malloc(total));
    if (block == nullptr) return nullptr;
    block->size = size;
    libraryBytesLeft -= size;
    return block + 1;
}

extern "C" {
static void* CountedMalloc(size_t size) {
    return Allocate(size, false);
}

static void* CountedCalloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return Allocate(count * size, true);
}

static void CountedFree(void* p) {
    if (p == nullptr) return;
    BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
    libraryBytesLeft += block->size;
    std::free(block);
}

static void* CountedRealloc(void* p, size_t size) {
    if (p == nullptr) return CountedMalloc(size);
    size = std::max<std::size_t>(size, 1);
    BlockHeader* block = static_cast<BlockHeader*>(p) - 1;
    const std::size_t old = block->size;
    if (size > old && size - old > libraryBytesLeft) return nullptr;
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* moved = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
    if (moved == nullptr) return nullptr;
    moved->size = size;
    libraryBytesLeft = libraryBytesLeft + old - size;
    return moved + 1;
}
}

struct ContextFree {
    void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// Ancillary chunks that libspng keeps (text, profiles) may take this much;
// a real file's are far smaller.
constexpr std::size_t kChunkBytes = std::size_t{16} << 20;
constexpr std::size_t kChunkCacheBytes = std::size_t{64} << 20;

[[noreturn]] void TooLarge() {
    throw Error(messages::kOutOfResources, Reason::TooLarge);
}

// A library failure: for want of memory it is the raster limit that
// refuses; a read error is the file's; the rest is the picture's.
void Check(const ReadableFile& file, int error) {
    if (error == 0) return;
    if (error == SPNG_EMEM) TooLarge();
    if (std::ferror(file.Stream())) file.CannotRead();
    throw Error(messages::InvalidPicture(file.Name(), "PNG", spng_strerror(error)), Reason::Png);
}

// An ancillary chunk the file may lack: false when it does. Any other
// failure is the file's, and its reason is kept: libspng answers every later
// call with "non-recoverable state" only.
bool Present(const ReadableFile& file, int error) {
    if (error == SPNG_ECHUNKAVAIL) return false;
    Check(file, error);
    return true;
}

// ---- How rows become the raster's.

enum ColourType : std::uint8_t {
    kGrey = SPNG_COLOR_TYPE_GRAYSCALE,
    kRgb = SPNG_COLOR_TYPE_TRUECOLOR,
    kPalette = SPNG_COLOR_TYPE_INDEXED,
    kGreyAlpha = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
};

enum class Route {
    Packed,      // indices of 1, 4 or 8 bits, a whole row as the raster packs them
    Placed,      // indices of 1, 2 or 4 bits, a pass's pixels placed one by one
    Rgb,         // 8-bit RGB, turned into blue, green, red in the row
    Composited,  // everything else: RGBA of 8 or 16 bits over white
};

struct Plan {
    Route route = Route::Packed;
    int format = SPNG_FMT_PNG;  // what libspng hands over
    TPixelFormat pixelFormat = pf8bit;
    int indexBits = 8;         // of the indices, on the first two routes
    std::size_t rowBytes = 0;  // of what libspng hands over
};

bool IsGreyish(const spng_ihdr& h) {
    return h.color_type == kGrey || h.color_type == kGreyAlpha;
}

// Greys and palettes of up to 8 bits are palette rasters, with any
// transparency put into their table; so is 8-bit RGB without a transparent
// colour as 24 bits. Alpha, 16-bit samples and a transparent RGB or 16-bit
// grey colour need the composited route. libspng's own deinterlacing
// misplaces samples of fewer than 8 bits (0.7.3), so interlaced rows of such
// samples, and 2-bit ones, which no raster packs, are placed here.
Plan PlanFor(const spng_ihdr& h, bool transparentColour) {
    const std::size_t width = h.width;
    const bool indexed = h.color_type == kPalette || (h.color_type == kGrey && h.bit_depth <= 8);
    Plan plan;
    if (indexed) {
        const bool placed = h.bit_depth == 2 || (h.bit_depth < 8 && h.interlace_method != 0);
        plan.route = placed ? Route::Placed : Route::Packed;
        plan.pixelFormat = h.bit_depth == 1 ? pf1bit : h.bit_depth == 4 ? pf4bit : pf8bit;
        plan.indexBits = h.bit_depth;
        plan.rowBytes = (width * h.bit_depth + 7) / 8;
    } else if (h.color_type == kRgb && h.bit_depth == 8 && !transparentColour) {
        plan.route = Route::Rgb;
        plan.format = SPNG_FMT_RGB8;
        plan.pixelFormat = pf24bit;
        plan.rowBytes = 3 * width;
    } else {
        plan.route = Route::Composited;
        plan.format = h.bit_depth == 16 ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        plan.pixelFormat = IsGreyish(h) ? pf8bit : pf24bit;
        plan.rowBytes = (h.bit_depth == 16 ? 8 : 4) * width;
    }
    return plan;
}

// Colour c seen through alpha a over white, rounded to the nearest.
std::uint8_t OverWhite(unsigned c, unsigned a) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// A 16-bit sample as 8 bits, rounded to the nearest.
unsigned To8Bits(unsigned sample) {
    return (sample * 255 + 32767) / 65535;
}

// The palette, or the greys of the sample depth, with palette alpha or the
// transparent grey composited over white.
std::vector<TRGBQuad> ColourTable(spng_ctx* ctx, const ReadableFile& file, const spng_ihdr& h) {
    spng_trns trns{};
    const bool transparency = Present(file, spng_get_trns(ctx, &trns));
    std::vector<TRGBQuad> table;
    if (h.color_type == kPalette) {
        spng_plte plte{};
        Check(file, spng_get_plte(ctx, &plte));
        for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
            const spng_plte_entry& e = plte.entries[i];
            const unsigned a = transparency && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
            table.push_back({OverWhite(e.blue, a), OverWhite(e.green, a), OverWhite(e.red, a), 0});
        }
        return table;
    }
    const unsigned levels = 1u << h.bit_depth;
    for (unsigned i = 0; i < levels; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / (levels - 1));
        table.push_back({v, v, v, 0});
    }
    if (transparency && trns.gray < levels) table[trns.gray] = {255, 255, 255, 0};
    return table;
}

// The pixels of one interlacing pass in a row: from first, every step-th.
struct Columns {
    std::size_t first = 0;
    std::size_t step = 1;
};

Columns PassColumns(const spng_ihdr& h, const spng_row_info& info) {
    constexpr std::size_t kFirst[7] = {0, 4, 0, 2, 0, 1, 0};
    constexpr std::size_t kStep[7] = {8, 8, 4, 4, 2, 2, 1};
    if (h.interlace_method == 0 || info.pass < 0 || info.pass > 6) return {};
    return {kFirst[info.pass], kStep[info.pass]};
}

// Finishes the pixels of one pass in a row that libspng has decoded into
// `decoded`: the row itself on the packed and RGB routes; on the placed
// route the pass's own scanline, its k-th pixel at first + k * step.
class RowFinisher {
public:
    RowFinisher(const Plan& plan, std::size_t width) : plan_(plan), width_(width) {}

    void Finish(Columns columns, const std::uint8_t* decoded, std::uint8_t* row) const {
        if (plan_.route == Route::Packed) return;
        std::size_t k = 0;
        for (std::size_t x = columns.first; x < width_; x += columns.step, ++k) {
            switch (plan_.route) {
                case Route::Packed:
                    break;
                case Route::Placed:
                    PutIndex(row, x, IndexAt(decoded, k));
                    break;
                case Route::Rgb:
                    std::swap(row[3 * x], row[3 * x + 2]);
                    break;
                case Route::Composited:
                    Composite(decoded, x, row);
                    break;
            }
        }
    }

private:
    // Indices are packed from the high bits of each byte, in the file as in
    // the raster.
    std::uint8_t IndexAt(const std::uint8_t* packed, std::size_t k) const {
        const int bits = plan_.indexBits;
        const std::size_t bit = k * static_cast<std::size_t>(bits);
        return (packed[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }

    void PutIndex(std::uint8_t* row, std::size_t x, std::uint8_t index) const {
        if (plan_.pixelFormat == pf8bit) {
            row[x] = index;
            return;
        }
        const int bits = plan_.pixelFormat == pf1bit ? 1 : 4;
        const std::size_t bit = x * static_cast<std::size_t>(bits);
        const int shift = 8 - bits - static_cast<int>(bit % 8);
        const auto mask = static_cast<std::uint8_t>(((1u << bits) - 1) << shift);
        row[bit / 8] = static_cast<std::uint8_t>((row[bit / 8] & ~mask) | (index << shift));
    }

    void Composite(const std::uint8_t* decoded, std::size_t x, std::uint8_t* row) const {
        unsigned rgba[4];
        if (plan_.format == SPNG_FMT_RGBA16) {
            std::uint16_t wide[4];
            std::memcpy(wide, decoded + 8 * x, sizeof wide);  // host order
            for (int c = 0; c < 4; ++c) rgba[c] = To8Bits(wide[c]);
        } else {
            for (int c = 0; c < 4; ++c) rgba[c] = decoded[4 * x + c];
        }
        if (plan_.pixelFormat == pf8bit) {
            row[x] = OverWhite(rgba[0], rgba[3]);
            return;
        }
        row[3 * x + 0] = OverWhite(rgba[2], rgba[3]);
        row[3 * x + 1] = OverWhite(rgba[1], rgba[3]);
        row[3 * x + 2] = OverWhite(rgba[0], rgba[3]);
    }

    Plan plan_;
    std::size_t width_;
};

// The largest index of a palette raster's pixels.
unsigned LargestIndex(const TBitmap& bitmap) {
    const int bits = BitsPerPixel(bitmap.PixelFormat());
    const auto width = static_cast<std::size_t>(bitmap.Width());
    unsigned largest = 0;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = std::as_const(bitmap).ScanLine(y);
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t bit = x * static_cast<std::size_t>(bits);
            const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            largest = std::max(largest, index);
        }
    }
    return largest;
}

// Pixels may use entries past a short palette; the table then gets every
// entry of the depth, the missing ones black, as libpng gives them, so the
// raster and a BMP file written from it hold no index past their table.
void PadColourTable(const spng_ihdr& h, TBitmap& bitmap) {
    const std::size_t entries = std::size_t{1} << h.bit_depth;
    std::vector<TRGBQuad> table = bitmap.ColourTable();
    if (table.size() >= entries || LargestIndex(bitmap) < table.size()) return;
    table.resize(entries, TRGBQuad{0, 0, 0, 0});
    bitmap.SetColourTable(std::move(table));
}

std::vector<TRGBQuad> GreyRamp() {
    std::vector<TRGBQuad> table(256);
    for (unsigned i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table[i] = {v, v, v, 0};
    }
    return table;
}

// A pHYs chunk in pixels per metre.
void CopyResolution(spng_ctx* ctx, const ReadableFile& file, TBitmap& bitmap) {
    spng_phys phys{};
    if (!Present(file, spng_get_phys(ctx, &phys)) || phys.unit_specifier != 1) return;
    if (phys.ppu_x > INT32_MAX || phys.ppu_y > INT32_MAX) return;
    bitmap.SetResolution(static_cast<std::int32_t>(phys.ppu_x),
                         static_cast<std::int32_t>(phys.ppu_y));
}

void DecodeRows(spng_ctx* ctx, const ReadableFile& file, const spng_ihdr& h, const Plan& plan,
                std::uint8_t* work, TBitmap& bitmap) {
    const RowFinisher finisher(plan, h.width);
    int status = 0;
    do {
        spng_row_info info{};
        Check(file, spng_get_row_info(ctx, &info));
        std::uint8_t* row = bitmap.ScanLine(static_cast<int>(info.row_num));
        std::uint8_t* decoded = work != nullptr ? work : row;
        status = plan.route == Route::Placed ? spng_decode_scanline(ctx, decoded, plan.rowBytes)
                                             : spng_decode_row(ctx, decoded, plan.rowBytes);
        if (status != SPNG_EOI) Check(file, status);
        finisher.Finish(PassColumns(h, info), decoded, row);
    } while (status != SPNG_EOI);
}

void Decode(ReadableFile& file, TBitmap& bitmap) {
    LibraryBudget budget(MaxPixelBytes());
    spng_alloc counted{CountedMalloc, CountedRealloc, CountedCalloc, CountedFree};
    const Context context(spng_ctx_new2(&counted, 0));
    spng_ctx* ctx = context.get();
    if (ctx == nullptr) TooLarge();
    Check(file, spng_set_chunk_limits(ctx, kChunkBytes, kChunkCacheBytes));
    Check(file, spng_set_png_file(ctx, file.Stream()));

    spng_ihdr h{};
    Check(file, spng_get_ihdr(ctx, &h));
    spng_trns trns{};
    const bool transparency = Present(file, spng_get_trns(ctx, &trns));
    const Plan plan = PlanFor(h, transparency);

    // Width and height are at most 2^31 - 1 (libspng checks them).
    bitmap.SetSize(static_cast<int>(h.width), static_cast<int>(h.height), plan.pixelFormat);
    if (!budget.Take(bitmap.RowBytes() * static_cast<std::size_t>(bitmap.Height()))) TooLarge();
    if (plan.route == Route::Packed || plan.route == Route::Placed)
        bitmap.SetColourTable(ColourTable(ctx, file, h));
    else if (plan.pixelFormat == pf8bit)
        bitmap.SetColourTable(GreyRamp());

    const bool throughWorkRow = plan.route == Route::Placed || plan.route == Route::Composited;
    if (throughWorkRow && !budget.Take(plan.rowBytes)) TooLarge();
    std::vector<std::uint8_t> work(throughWorkRow ? plan.rowBytes : 0);

    const int flags = plan.route == Route::Composited ? SPNG_DECODE_TRNS : 0;
    Check(file, spng_decode_image(ctx, nullptr, 0, plan.format, flags | SPNG_DECODE_PROGRESSIVE));
    DecodeRows(ctx, file, h, plan, throughWorkRow ? work.data() : nullptr, bitmap);
    if (h.color_type == kPalette) PadColourTable(h, bitmap);
    CopyResolution(ctx, file, bitmap);
}

}  // namespace

void LoadPng(const std::string& fileName, TBitmap& bitmap) {
    bitmap.Clear();
    ReadableFile file(fileName);
    TBitmap decoded;
    file.ReadUnchanged([&] { Decode(file, decoded); });
    bitmap = std::move(decoded);
}

}  // namespace platform
