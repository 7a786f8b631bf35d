// EncodePng: a raster as a PNG file in memory, through libspng, in the
// smallest of three forms that holds it: 1-bit grey, 8-bit grey or RGB.

#include <spng.h>
#include <zlib.h>

#include <memory>
#include <new>

#include "platform/formats/PictureKind.h"
#include "platform/formats/Png.h"
#include "platform/raster/Bitmap.h"

namespace platform {
namespace {

struct ContextFree {
    void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};

// libspng hands the file over piece by piece; a failure to keep a piece
// goes back to it as a write error.
extern "C" {
static int AppendToFile(spng_ctx*, void* user, void* data, size_t length) {
    auto& file = *static_cast<std::vector<std::uint8_t>*>(user);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
        file.insert(file.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return SPNG_IO_ERROR;
    }
    return 0;
}
}

void Check(int error) {
    if (error == 0) return;
    if (error == SPNG_EMEM || error == SPNG_IO_ERROR)
        throw Error(messages::kOutOfResources, Reason::TooLarge);
    throw Error(std::string("PNG encoding failed: ") + spng_strerror(error), Reason::Png);
}

struct Form {
    std::uint8_t colourType;
    std::uint8_t bitDepth;
    SampleLayout layout;
};

Form FormOf(PictureKind kind) {
    switch (kind) {
        case PictureKind::BlackAndWhite:
            return {SPNG_COLOR_TYPE_GRAYSCALE, 1, SampleLayout::Bits};
        case PictureKind::Grey:
            return {SPNG_COLOR_TYPE_GRAYSCALE, 8, SampleLayout::Grey};
        case PictureKind::Colour:
            break;
    }
    return {SPNG_COLOR_TYPE_TRUECOLOR, 8, SampleLayout::Rgb};
}

void SetResolution(spng_ctx* ctx, const TBitmap& bitmap) {
    if (bitmap.XPelsPerMeter() <= 0 || bitmap.YPelsPerMeter() <= 0) return;
    spng_phys phys{};
    phys.ppu_x = static_cast<std::uint32_t>(bitmap.XPelsPerMeter());
    phys.ppu_y = static_cast<std::uint32_t>(bitmap.YPelsPerMeter());
    phys.unit_specifier = 1;  // metre
    Check(spng_set_phys(ctx, &phys));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const TBitmap& bitmap) {
    if (bitmap.Empty()) throw Error("the picture is empty", Reason::BadSize);
    const Form form = FormOf(KindOfPicture(bitmap));

    const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    spng_ctx* ctx = context.get();
    if (ctx == nullptr) throw Error(messages::kOutOfResources, Reason::TooLarge);
    std::vector<std::uint8_t> file;
    Check(spng_set_png_stream(ctx, AppendToFile, &file));

    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(bitmap.Width());
    ihdr.height = static_cast<std::uint32_t>(bitmap.Height());
    ihdr.bit_depth = form.bitDepth;
    ihdr.color_type = form.colourType;
    Check(spng_set_ihdr(ctx, &ihdr));
    if (form.bitDepth == 1) {
        // Rows of bits gain nothing from filtering, as the PNG standard
        // says. A drawing's rows are mostly runs of white bytes, which
        // run-length matching finds in a seventh of the default's time for a
        // file a tenth larger.
        Check(spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE));
        Check(spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE));
    }
    SetResolution(ctx, bitmap);

    Check(spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                            SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    // 1 is white in a grey PNG.
    SampleRows rows(bitmap, form.layout, /*blackIsOne=*/false);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const int status = spng_encode_row(ctx, rows.Row(y), rows.RowBytes());
        if (status != SPNG_EOI) Check(status);
    }
    return file;
}

}  // namespace platform
