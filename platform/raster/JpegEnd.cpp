/*
 * Walks a JPEG stream marker by marker with a state machine whose progress is kept in members, so
 * a chunk may stop anywhere, even between a 0xFF and its code. Feed runs the loop and AfterMarker
 * picks what follows a marker code. The count Feed returns is measured from the start of the
 * current chunk and includes the byte that settled the end. Nothing resets the state afterwards,
 * so one object serves one stream.
 */
#include "platform/raster/JpegEnd.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStuffed = 0x00;  // FF 00: a data byte of 0xFF
constexpr std::uint8_t kTem = 0x01;
constexpr std::uint8_t kSof0 = 0xC0;  // the first code a decoder knows after TEM
constexpr std::uint8_t kRst0 = 0xD0;
constexpr std::uint8_t kRst7 = 0xD7;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;

bool IsRestart(std::uint8_t code) {
    return code >= kRst0 && code <= kRst7;
}

// The index after the next 0xFF at or after `from`, or none.
std::optional<std::size_t> PastNextFF(std::span<const std::uint8_t> bytes, std::size_t from) {
    // Feed calls this only with `from` inside the chunk, so the searched length is at least 1.
    const void* found = std::memchr(bytes.data() + from, kMarkerPrefix, bytes.size() - from);
    if (found == nullptr) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data()) + 1;
}

}  // namespace

std::optional<JpegEnd::State> JpegEnd::AfterMarker(std::uint8_t code) {
    // Cleared at each code, so that a segment met after a scan leads back to BetweenSegments and
    // not to entropy data.
    scan_ = false;
    if (code == kEoi || code == kSoi) return std::nullopt;
    // These codes stand alone; taking the next two bytes for a length would lose the place.
    if (code == kStuffed || code == kTem || IsRestart(code)) return State::BetweenSegments;
    if (code < kSof0) return std::nullopt;  // reserved: the decoder stops at an unknown marker
    scan_ = code == kSos;
    return State::LengthHigh;
}

std::optional<std::size_t> JpegEnd::Feed(std::span<const std::uint8_t> next) {
    std::size_t i = 0;
    while (i < next.size()) {
        const std::uint8_t byte = next[i];
        switch (state_) {
            case State::FirstByte:
                firstByteIsFF_ = byte == kMarkerPrefix;
                state_ = State::SecondByte;
                ++i;
                break;
            case State::SecondByte:
                ++i;
                if (!firstByteIsFF_ || byte != kSoi) return i;  // not a JPEG stream
                state_ = State::BetweenSegments;
                break;
            case State::BetweenSegments:
            case State::EntropyData: {
                const std::optional<std::size_t> past = PastNextFF(next, i);
                if (!past) return std::nullopt;
                // This may equal next.size(): the loop then ends and the code is the first byte of
                // the next chunk.
                i = *past;
                state_ = state_ == State::EntropyData ? State::EntropyFF : State::MarkerCode;
                break;
            }
            case State::MarkerCode:
            case State::EntropyFF: {
                ++i;
                // The state stays as it is, so FF FF D9 ends at D9 just as FF D9 does.
                if (byte == kMarkerPrefix) break;  // fill bytes before the code
                if (state_ == State::EntropyFF && (byte == kStuffed || IsRestart(byte))) {
                    state_ = State::EntropyData;
                    break;
                }
                const std::optional<State> after = AfterMarker(byte);
                if (!after) return i;
                state_ = *after;
                break;
            }
            case State::LengthHigh:
                length_ = static_cast<std::uint32_t>(byte) << 8;
                state_ = State::LengthLow;
                ++i;
                break;
            case State::LengthLow:
                length_ |= byte;
                // The length counts its own two bytes: 00 10 gives 16, leaving 14 to skip.
                // Anything below 2 skips nothing instead of wrapping round.
                toSkip_ = length_ > 2 ? length_ - 2 : 0;
                state_ = State::SegmentBody;
                ++i;
                break;
            case State::SegmentBody: {
                const std::uint64_t take = std::min<std::uint64_t>(toSkip_, next.size() - i);
                i += static_cast<std::size_t>(take);
                toSkip_ -= take;
                // A body that outlasts the chunk keeps its remainder in toSkip_. An empty one
                // changes state here without using up a byte.
                if (toSkip_ == 0) state_ = scan_ ? State::EntropyData : State::BetweenSegments;
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace platform
