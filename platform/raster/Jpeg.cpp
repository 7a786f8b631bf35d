#include "platform/raster/Jpeg.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "platform/raster/Bitmap.h"
#include "platform/raster/JpegEnd.h"
#include "platform/system/Error.h"
#include "platform/system/InputFile.h"
#include "platform/system/Messages.h"

namespace platform {
namespace {

// 236 leaves the 20 colours a palette display reserves for the system.
constexpr int kQuantisedColours = 236;

// The library keeps its memory limit in a long; a raster limit raised past
// what a long holds is no limit for it.
long LibraryLimit(std::size_t bytes) {
    return bytes > static_cast<std::size_t>(LONG_MAX) ? LONG_MAX : static_cast<long>(bytes);
}

// libjpeg reports a fatal error by calling error_exit, which must not return.
// We jump back to the setjmp in the function that called into the library;
// the jump crosses only libjpeg's C frames and plain C data, and the C++ side
// throws once it is back. So every function below that calls setjmp holds no
// object with a destructor, and the C++ owner of the state lives in a caller
// that no jump ever leaves.
struct ErrorManager {
    jpeg_error_mgr pub;  // first, so libjpeg's pointer to it is a pointer to us
    std::jmp_buf jump;
};

// A progressive file refines the picture scan by scan, and every scan is a
// pass over the blocks of its components whatever data it holds: real files
// have a handful (the library's own script writes 10), while a crafted one
// buys a pass of up to ~30 ns a block for a few bytes. A picture may have as
// many scans as keep the passes within kScanBlockBudget blocks (about a
// second), never fewer than kFewestScanLimit and never more than
// kMostScanLimit.
constexpr long long kScanBlockBudget = 32LL << 20;
constexpr long long kFewestScanLimit = 100;
constexpr long long kMostScanLimit = 1000;

// Watches the scans as the library reads them (libjpeg calls the monitor
// at least once a scan) and stops the decoding past the limit.
struct ScanLimit {
    jpeg_progress_mgr pub;  // first, so libjpeg's pointer to it is a pointer to us
    long long most = kMostScanLimit;
    bool exceeded = false;
};

struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    ScanLimit scans;
};

extern "C" {
static void JumpBackToDecoder(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// Warnings are dropped: a file that ends early or has corrupt data the
// library can step over still decodes as far as it goes.
static void DropMessage(j_common_ptr, int) {}
static void CheckScanCount(j_common_ptr common) {
    auto* limit = reinterpret_cast<ScanLimit*>(common->progress);
    if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > limit->most) {
        limit->exceeded = true;
        (*common->err->error_exit)(common);
    }
}
}

// Owns one decompressor for the C++ side; destroys it on every path out.
class Decompressor {
public:
    Decompressor() : state_() {
        state_.cinfo.err = jpeg_std_error(&state_.err.pub);
        state_.err.pub.error_exit = JumpBackToDecoder;
        state_.err.pub.emit_message = DropMessage;
        state_.scans.pub.progress_monitor = CheckScanCount;
    }
    // Safe before jpeg_create_decompress too: the zeroed state has no pools.
    ~Decompressor() { jpeg_destroy_decompress(&state_.cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    DecodeState* State() noexcept { return &state_; }
    const jpeg_decompress_struct& Info() const noexcept { return state_.cinfo; }

    // The library gave up: raise its message code as the platform's error.
    // A file past the scan limit is refused like a picture past the memory
    // limit: it asks for more than the program grants.
    void Check(bool ok) const {
        if (ok) return;
        if (state_.scans.exceeded) throw Error(messages::kOutOfResources, Reason::TooLarge);
        throw Error(messages::JpegError(state_.err.pub.msg_code), Reason::Jpeg);
    }

    // What the library may allocate for its own buffers from now on (the
    // coefficients of a multi-scan file, the two-pass quantiser's copy of
    // the picture). Past it the library fails for want of backing store.
    void LimitMemory(std::size_t bytes) {
        // 0 would mean no limit at all.
        state_.cinfo.mem->max_memory_to_use = LibraryLimit(bytes > 0 ? bytes : 1);
    }

private:
    DecodeState state_;
};

// What the decoder hands over and how it becomes a raster.
struct Output {
    J_COLOR_SPACE colourSpace;
    bool quantise;
    bool twoPass;
    bool cmyk;  // rows come as CMYK and are turned into blue, green, red here
    TPixelFormat format;
};

Output ChooseOutput(const jpeg_decompress_struct& cinfo, bool quantiseColours) {
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            // Greys are always quantised; two-pass needs three channels.
            return {JCS_GRAYSCALE, true, false, false, pf8bit};
        case JCS_CMYK:
        case JCS_YCCK:
            // The library converts YCCK to CMYK but not CMYK to RGB. Four
            // channels have no two-pass quantiser, so quantising is one-pass.
            return {JCS_CMYK, quantiseColours, false, true, quantiseColours ? pf8bit : pf24bit};
        default:
            // YCbCr and RGB files; any other kind is refused by the library
            // when it finds it has no conversion to BGR.
            if (quantiseColours) return {JCS_RGB, true, true, false, pf8bit};
            return {JCS_EXT_BGR, false, false, false, pf24bit};
    }
}

// Light left by one ink and black, from samples where 255 means no ink.
inline std::uint8_t Light(unsigned colour, unsigned black) {
    return static_cast<std::uint8_t>((colour * black + 127) / 255);
}

// Adobe software writes CMYK inverted (255 = no ink) and marks the file with
// its APP14 marker; without the marker a sample is the amount of ink.
void CmykToBgr(const JSAMPLE* in, std::uint8_t* out, JDIMENSION count, bool inverted) {
    const unsigned flip = inverted ? 0 : 255;
    for (JDIMENSION i = 0; i < count; ++i, in += 4, out += 3) {
        const unsigned k = in[3] ^ flip;
        out[0] = Light(in[2] ^ flip, k);
        out[1] = Light(in[1] ^ flip, k);
        out[2] = Light(in[0] ^ flip, k);
    }
}

// ---- The calls into libjpeg. Each returns false after a fatal library
// error, whose code is then in the error manager.

// The scans a picture may have: see kScanBlockBudget.
long long ScanLimitFor(const jpeg_decompress_struct& cinfo) {
    long long blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& component = cinfo.comp_info[i];
        blocks += static_cast<long long>(component.width_in_blocks) * component.height_in_blocks;
    }
    const long long fit = blocks > 0 ? kScanBlockBudget / blocks : kMostScanLimit;
    return fit < kFewestScanLimit ? kFewestScanLimit : fit > kMostScanLimit ? kMostScanLimit : fit;
}

bool ReadHeader(DecodeState* s, const std::uint8_t* data, std::size_t size) {
    if (setjmp(s->err.jump) != 0) return false;
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.mem->max_memory_to_use = LibraryLimit(MaxPixelBytes());
    s->cinfo.progress = &s->scans.pub;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s->cinfo, TRUE);
    s->scans.most = ScanLimitFor(s->cinfo);
    return true;
}

bool SetUpOutput(DecodeState* s, const Output* output) {
    if (setjmp(s->err.jump) != 0) return false;
    jpeg_decompress_struct& cinfo = s->cinfo;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.do_block_smoothing = TRUE;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.out_color_space = output->colourSpace;
    cinfo.quantize_colors = output->quantise ? TRUE : FALSE;
    if (output->quantise) {
        cinfo.desired_number_of_colors = kQuantisedColours;
        cinfo.dither_mode = JDITHER_FS;
        cinfo.two_pass_quantize = output->twoPass ? TRUE : FALSE;
    }
    jpeg_calc_output_dimensions(&cinfo);
    return true;
}

// Decodes every row, top first, into rows of `stride` bytes from `first`.
// Rows that libjpeg delivers as the raster wants them go straight in.
bool ReadRows(DecodeState* s, std::uint8_t* first, std::size_t stride, bool cmyk) {
    if (setjmp(s->err.jump) != 0) return false;
    jpeg_decompress_struct& cinfo = s->cinfo;
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY cmykRow = nullptr;
    if (cmyk) {
        cmykRow = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                             cinfo.output_width * 4, 1);
    }
    constexpr JDIMENSION kBatch = 16;
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* row = first + static_cast<std::size_t>(cinfo.output_scanline) * stride;
        if (cmykRow != nullptr) {
            if (jpeg_read_scanlines(&cinfo, cmykRow, 1) != 1) return false;
            CmykToBgr(cmykRow[0], row, cinfo.output_width, cinfo.saw_Adobe_marker);
            continue;
        }
        JSAMPROW rows[kBatch];
        const JDIMENSION left = cinfo.output_height - cinfo.output_scanline;
        const JDIMENSION count = left < kBatch ? left : kBatch;
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = row + i * stride;
        // A source in memory never suspends, so no rows means no progress.
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0) return false;
    }
    return true;
}

bool Finish(DecodeState* s) {
    if (setjmp(s->err.jump) != 0) return false;
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

// ---- The C++ side.

// The quantiser's colour map as a colour table; valid until Finish.
std::vector<TRGBQuad> ColourTableOf(const jpeg_decompress_struct& cinfo, bool cmyk) {
    std::vector<TRGBQuad> table(static_cast<std::size_t>(cinfo.actual_number_of_colors));
    JSAMPARRAY map = cinfo.colormap;
    for (std::size_t i = 0; i < table.size(); ++i) {
        TRGBQuad& entry = table[i];
        if (cinfo.out_color_components == 1) {
            entry.red = entry.green = entry.blue = map[0][i];
        } else if (cmyk) {
            const JSAMPLE ink[4] = {map[0][i], map[1][i], map[2][i], map[3][i]};
            std::uint8_t bgr[3];
            CmykToBgr(ink, bgr, 1, cinfo.saw_Adobe_marker);
            entry.blue = bgr[0];
            entry.green = bgr[1];
            entry.red = bgr[2];
        } else {
            entry.red = map[0][i];
            entry.green = map[1][i];
            entry.blue = map[2][i];
        }
    }
    return table;
}

// The file up to the end of its JPEG stream, never more than InputByteCap():
// what follows the end is never decoded, and /dev/zero never ends.
std::vector<std::uint8_t> ReadStream(const std::string& fileName) {
    JpegEnd end;
    return ReadUntil(fileName,
                     [&end](std::span<const std::uint8_t> next) { return end.Feed(next); });
}

void Decode(const std::vector<std::uint8_t>& file, bool quantiseColours, TBitmap& target) {
    Decompressor decoder;
    decoder.Check(ReadHeader(decoder.State(), file.data(), file.size()));
    const Output output = ChooseOutput(decoder.Info(), quantiseColours);
    decoder.Check(SetUpOutput(decoder.State(), &output));

    // The raster is made before the library allocates anything in proportion
    // to the picture, so a huge declared size is refused by the raster's
    // memory limit here; the library's buffers then share that limit with
    // the raster, so a decoding never holds more than it in all.
    const jpeg_decompress_struct& cinfo = decoder.Info();
    target.SetSize(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                   output.format);
    decoder.LimitMemory(MaxPixelBytes() -
                        target.RowBytes() * static_cast<std::size_t>(target.Height()));
    decoder.Check(ReadRows(decoder.State(), target.ScanLine(0), target.RowBytes(),
                           output.cmyk && !output.quantise));
    if (output.quantise) target.SetColourTable(ColourTableOf(cinfo, output.cmyk));
    decoder.Check(Finish(decoder.State()));
}

}  // namespace

void TJPEGImage::LoadFromFile(const std::string& fileName) {
    data_.clear();
    width_ = 0;
    height_ = 0;
    grayscale_ = false;

    std::vector<std::uint8_t> file = ReadStream(fileName);
    Decompressor decoder;
    decoder.Check(ReadHeader(decoder.State(), file.data(), file.size()));
    const jpeg_decompress_struct& cinfo = decoder.Info();
    width_ = static_cast<int>(cinfo.image_width);
    height_ = static_cast<int>(cinfo.image_height);
    grayscale_ = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    data_ = std::move(file);
}

void TBitmap::Assign(const TJPEGImage& source) {
    // Decoded aside and moved in at the end, so a failure leaves this empty.
    Clear();
    TBitmap decoded;
    Decode(source.Data(), source.QuantizeColours(), decoded);
    *this = std::move(decoded);
}

}  // namespace platform
