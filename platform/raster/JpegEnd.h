#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// Finds where a JPEG stream ends as its bytes arrive, so that a reader keeps
// only what the decoder will read: up to the end-of-image marker, or up to a
// marker at which the decoder gives up (no start-of-image first, a second
// one, a code no JPEG defines), which is kept so the decoder still fails
// there. Marker segments are stepped over by their lengths, so a thumbnail's
// end marker inside one does not count; in entropy-coded data only a 0xFF
// that is not stuffed (FF 00) or a restart (FF D0-D7) begins a marker.
class JpegEnd {
public:
    // Takes the next bytes; once the end is among them, how many of them
    // belong to the stream.
    std::optional<std::size_t> Feed(std::span<const std::uint8_t> next);

private:
    enum class State {
        FirstByte,  // of the start-of-image marker
        SecondByte,
        BetweenSegments,  // looking for 0xFF; anything else the decoder skips
        MarkerCode,
        LengthHigh,
        LengthLow,
        SegmentBody,
        EntropyData,
        EntropyFF,
    };
    // After a marker code: the state that follows, or no state at the end.
    std::optional<State> AfterMarker(std::uint8_t code);

    State state_ = State::FirstByte;
    bool firstByteIsFF_ = false;
    bool scan_ = false;  // the segment under way is a start of scan
    std::uint32_t length_ = 0;
    std::uint64_t toSkip_ = 0;
};

}  // namespace platform
