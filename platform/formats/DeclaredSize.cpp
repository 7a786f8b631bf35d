/*
 * Finds a picture's width, height and bits per pixel from its header alone, without decoding
 * pixels. ReadDeclaredSize sniffs the format from the first bytes and hands the open file to the
 * parser for that format. The parsers read at explicit offsets through Bytes, so they depend on no
 * file position. A header that is cut short or cannot be followed gives no result, and sizes or
 * depths that are not positive are rejected in one place at the end.
 */
#include "platform/formats/DeclaredSize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/formats/PictureFormat.h"
#include "platform/system/FileDescriptor.h"

namespace platform {
namespace {

// Bytes of the file at an offset, fewer at its end.
class Bytes {
public:
    explicit Bytes(int fd) : fd_(fd) {}

    // All or nothing: pread may deliver fewer bytes than asked, so the loop continues until the
    // count is met, and an error or the end of the file gives false, possibly with out partly
    // filled.
    bool Read(std::uint64_t at, void* out, std::size_t count) const {
        auto* p = static_cast<std::uint8_t*>(out);
        while (count > 0) {
            const ssize_t n = ::pread(fd_, p, count, static_cast<off_t>(at));
            if (n <= 0) return false;
            p += n;
            at += static_cast<std::uint64_t>(n);
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // An unsigned number of `size` bytes, little- or big-endian.
    std::optional<std::uint64_t> Number(std::uint64_t at, int size, bool bigEndian) const {
        std::uint8_t b[8];
        if (size > 8 || !Read(at, b, static_cast<std::size_t>(size))) return std::nullopt;
        std::uint64_t value = 0;
        // Byte i of the value, lowest first, comes from the far end when big-endian: bytes 01 02
        // give 258 big-endian and 513 little-endian.
        for (int i = 0; i < size; ++i)
            value |= std::uint64_t{b[bigEndian ? size - 1 - i : i]} << (8 * i);
        return value;
    }

private:
    int fd_;
};

using Found = std::optional<DeclaredSize>;

Found Bmp(const Bytes& file) {
    const auto header = file.Number(14, 4, false);
    if (!header) return std::nullopt;
    // A header size of 12 marks the old core header, whose width and height are 16-bit; the longer
    // headers hold 32-bit ones, which moves the depth field from 24 to 28.
    if (*header == 12) {
        const auto w = file.Number(18, 2, false), h = file.Number(20, 2, false),
                   bits = file.Number(24, 2, false);
        if (!w || !h || !bits) return std::nullopt;
        return DeclaredSize{std::int64_t(*w), std::int64_t(*h), int(*bits)};
    }
    const auto w = file.Number(18, 4, false), h = file.Number(22, 4, false),
               bits = file.Number(28, 2, false);
    if (!w || !h || !bits) return std::nullopt;
    // A negative height means rows stored top-down, so only its magnitude counts: 0xFFFFFFFE is -2
    // and gives 2. Negating in 64 bits keeps the lowest 32-bit value from overflowing.
    const auto height = static_cast<std::int32_t>(static_cast<std::uint32_t>(*h));
    return DeclaredSize{static_cast<std::int32_t>(static_cast<std::uint32_t>(*w)),
                        height < 0 ? -std::int64_t{height} : height, int(*bits)};
}

Found Png(const Bytes& file) {
    // The 8-byte signature and the first chunk's length and type come before these fields, hence
    // offset 16.
    const auto w = file.Number(16, 4, true), h = file.Number(20, 4, true);
    std::uint8_t depthAndType[2];
    if (!w || !h || !file.Read(24, depthAndType, 2)) return std::nullopt;
    constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    // Undefined colour types get 0 channels, so the depth becomes 0 and the caller rejects it.
    // Depth 8 with type 6 gives 8 * 4 = 32 bits.
    const int channels = depthAndType[1] < 7 ? kChannels[depthAndType[1]] : 0;
    return DeclaredSize{std::int64_t(*w), std::int64_t(*h), depthAndType[0] * channels};
}

// The frame header: the first SOFn segment (not DHT, JPG or DAC).
Found Jpeg(const Bytes& file) {
    std::uint64_t at = 2;
    // The cap bounds the work on a long chain of segments; fill bytes count towards it too.
    for (int segments = 0; segments < 4096; ++segments) {
        std::uint8_t marker[2];
        if (!file.Read(at, marker, 2) || marker[0] != 0xFF) return std::nullopt;
        // Moving one byte on lets the second 0xFF serve as the start of the next marker.
        if (marker[1] == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const auto length = file.Number(at + 2, 2, true);
        if (!length) return std::nullopt;
        const std::uint8_t m = marker[1];
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            std::uint8_t frame[6];
            if (!file.Read(at + 4, frame, 6)) return std::nullopt;
            // The frame holds precision, height, width and component count, with height before
            // width: 8, 0, 100, 0, 200, 3 gives 200 x 100 at 24 bits.
            return DeclaredSize{frame[3] << 8 | frame[4], frame[1] << 8 | frame[2],
                                frame[0] * frame[5]};
        }
        if (m == 0xD9 || m == 0xDA) return std::nullopt;  // no frame before the scan
        // The length counts its own two bytes but not the marker's: from 2, a length of 16 leads
        // to 20.
        at += 2 + *length;
    }
    return std::nullopt;
}

// The first directory's width, length, bits per sample and samples per
// pixel, classic or BigTIFF.
Found Tiff(const Bytes& file) {
    std::uint8_t order[2];
    if (!file.Read(0, order, 2)) return std::nullopt;
    const bool big = order[0] == 'M';
    const auto version = file.Number(2, 2, big);
    if (!version) return std::nullopt;
    // BigTIFF widens offsets and counts to 8 bytes, so the first directory's offset, the entry
    // size and the place of the value all depend on this flag.
    const bool bigTiff = *version == 43;
    const int offsetSize = bigTiff ? 8 : 4;
    const auto first = file.Number(bigTiff ? 8 : 4, offsetSize, big);
    if (!first) return std::nullopt;
    const auto count = file.Number(*first, bigTiff ? 8 : 2, big);
    if (!count || *count > 4096) return std::nullopt;
    const int entrySize = bigTiff ? 20 : 12;
    const std::uint64_t entries = *first + (bigTiff ? 8 : 2);
    std::int64_t width = 0, height = 0;
    // These are the standard's defaults, used when the directory lacks the tags. Width and height
    // have none, so a missing one stays 0 and is rejected by the caller.
    int bits = 1, samples = 1;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint64_t entry = entries + i * entrySize;
        const auto tag = file.Number(entry, 2, big), type = file.Number(entry + 2, 2, big),
                   n = file.Number(entry + 4, bigTiff ? 8 : 4, big);
        if (!tag || !type || !n) return std::nullopt;
        // Only 16-, 32- and 64-bit unsigned values are read; entries of other types are skipped.
        const int valueSize = *type == 3 ? 2 : *type == 4 ? 4 : *type == 16 ? 8 : 0;
        if (valueSize == 0) continue;
        const std::uint64_t valueAt = entry + (bigTiff ? 12 : 8);
        // Several values lie elsewhere when they do not fit in the entry.
        std::uint64_t at = valueAt;
        // Three 16-bit depths take 6 bytes: too many for a classic entry's 4, so an offset is
        // stored instead, but they fit in BigTIFF's 8. Only the first value is read, so 8, 8, 8
        // with 3 samples gives 24 bits.
        if (*n * valueSize > static_cast<std::uint64_t>(offsetSize)) {
            const auto elsewhere = file.Number(valueAt, offsetSize, big);
            if (!elsewhere) return std::nullopt;
            at = *elsewhere;
        }
        const auto value = file.Number(at, valueSize, big);
        if (!value) return std::nullopt;
        if (*tag == 256) width = static_cast<std::int64_t>(*value);
        if (*tag == 257) height = static_cast<std::int64_t>(*value);
        if (*tag == 258) bits = static_cast<int>(*value & 0xFFFF);
        if (*tag == 277) samples = static_cast<int>(*value & 0xFFFF);
    }
    return DeclaredSize{width, height, bits * samples};
}

// "P1".."P6", then width, height and (but for P1 and P4) the largest value,
// separated by white space and comments.
Found Pnm(const Bytes& file) {
    std::uint8_t head[1024];
    // Reading single bytes keeps what a short file does have, since a larger Read would fail as a
    // whole. A header that runs past the buffer gives no result.
    std::size_t size = 0;
    while (size < sizeof head && file.Read(size, head + size, 1)) ++size;
    const char kind = static_cast<char>(head[1]);
    std::size_t at = 2;
    // Each call continues from where the last one stopped, so the calls must follow the order of
    // the header's fields.
    const auto number = [&]() -> std::optional<std::int64_t> {
        while (at < size && (std::isspace(head[at]) || head[at] == '#')) {
            if (head[at] == '#')
                while (at < size && head[at] != '\n') ++at;
            else
                ++at;
        }
        if (at >= size || !std::isdigit(head[at])) return std::nullopt;
        std::int64_t value = 0;
        // Stopping at 2^40 prevents overflow; digits left over then make the number fail the check
        // below.
        while (at < size && std::isdigit(head[at]) && value < (std::int64_t{1} << 40))
            value = value * 10 + (head[at++] - '0');
        // A number is whole only where something other than a digit ends it.
        if (at >= size || std::isdigit(head[at])) return std::nullopt;
        return value;
    };
    const auto w = number(), h = number();
    if (!w || !h) return std::nullopt;
    // Bitmaps have no largest value in the header, so asking for one would read into the pixels.
    if (kind == '1' || kind == '4') return DeclaredSize{*w, *h, 1};
    const auto most = number();
    if (!most) return std::nullopt;
    // A largest value above 255 needs two bytes a sample, so P6 with 65535 gives 48 bits.
    const int sample = *most > 255 ? 16 : 8;
    return DeclaredSize{*w, *h, (kind == '3' || kind == '6') ? 3 * sample : sample};
}

}  // namespace

std::optional<DeclaredSize> ReadDeclaredSize(const std::string& fileName) {
    // Only a regular file is asked: the bytes of a FIFO read here would be
    // gone for the reader.
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // O_NONBLOCK keeps the open from waiting if the name has become a FIFO since the stat call.
    const FileDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) return std::nullopt;
    const Bytes file(fd.Get());
    std::uint8_t signature[16] = {};
    std::size_t got = 0;
    while (got < sizeof signature && file.Read(got, signature + got, 1)) ++got;
    Found found;
    const PictureFormat format = SniffPictureFormat(signature, got);
    switch (format) {
        case PictureFormat::Bmp:
            found = Bmp(file);
            break;
        case PictureFormat::Jpeg:
            found = Jpeg(file);
            break;
        case PictureFormat::Png:
            found = Png(file);
            break;
        case PictureFormat::Tiff:
            found = Tiff(file);
            break;
        case PictureFormat::Pnm:
            found = Pnm(file);
            break;
        case PictureFormat::Unknown:
            break;
    }
    // The parsers rely on this check for zero or negative results, such as a negative BMP width.
    if (found && (found->width <= 0 || found->height <= 0 || found->bitsPerPixel <= 0))
        return std::nullopt;
    if (found) found->format = format;
    return found;
}

}  // namespace platform
