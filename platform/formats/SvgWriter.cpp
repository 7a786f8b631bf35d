#include <algorithm>
#include <string_view>

#include "platform/formats/NumberText.h"
#include "platform/formats/Vectors.h"
#include "platform/system/LargeMemory.h"

namespace platform {

namespace {

constexpr std::string_view kPathStart = "<path d=\"M";  // one path per polyline
constexpr std::string_view kDot = "h0";                 // a dot: zero length
constexpr std::string_view kPathEnd = "\"/>\n";
constexpr std::string_view kTail = "</g>\n</svg>\n";

// Below this many points the text is written on one thread.
constexpr std::size_t kTwoPartPoints = 1 << 18;

// "210.5mm" from pixels at a resolution in pixels per metre, or the pixels
// themselves when it is not known.
std::string Length(int pixels, std::int32_t pelsPerMeter) {
    std::string text;
    if (pelsPerMeter <= 0) {
        text = std::to_string(pixels);
        return text;
    }
    AppendNumber(text, 1000.0 * pixels / pelsPerMeter);
    return text + "mm";
}

std::string Head(const VectorPage& page) {
    const bool known = page.xPelsPerMeter > 0 && page.yPelsPerMeter > 0;
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    s += " width=\"" + Length(page.width, known ? page.xPelsPerMeter : 0) + "\"";  // page size
    s += " height=\"" + Length(page.height, known ? page.yPelsPerMeter : 0) +
         "\"";  // in mm when known
    s += " viewBox=\"0 0 " + std::to_string(page.width) + " " + std::to_string(page.height) +
         "\">\n";                                                   // user units are pixels, y down
    s += "<g fill=\"none\" stroke=\"black\" stroke-width=\"1\"";    // centre lines, one pixel wide
    s += " stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";  // round caps show the dots
    return s;
}

std::size_t PointLength(PathPoint p) {
    return NumberLength(p.x) + 1 + NumberLength(p.y);
}

// The length of the text of paths [from, to).
std::size_t PathsLength(const Polylines& lines, std::size_t from, std::size_t to) {
    std::size_t length = 0;
    for (std::size_t i = from; i < to; ++i) {
        const auto path = lines.Path(i);
        length += kPathStart.size() + PointLength(path[0]) + kPathEnd.size();
        if (path.size() == 1) length += kDot.size();
        for (std::size_t j = 1; j < path.size(); ++j) length += 1 + PointLength(path[j]);
    }
    return length;
}

char* Put(char* at, std::string_view text) {
    return std::copy(text.begin(), text.end(), at);
}

char* PutPoint(char* at, PathPoint p) {
    at = WriteNumber(at, p.x);
    *at++ = ' ';
    return WriteNumber(at, p.y);
}

// Writes the text of paths [from, to) at `at`; returns its end.
char* PutPaths(char* at, const Polylines& lines, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        const auto path = lines.Path(i);
        at = PutPoint(Put(at, kPathStart), path[0]);
        if (path.size() == 1) at = Put(at, kDot);
        for (std::size_t j = 1; j < path.size(); ++j) {
            *at++ = 'L';
            at = PutPoint(at, path[j]);
        }
        at = Put(at, kPathEnd);
    }
    return at;
}

// The first path of the second part: the one at which half the points
// are reached.
std::size_t MiddlePath(const Polylines& lines) {
    const std::size_t half = lines.points.size() / 2;
    return static_cast<std::size_t>(std::upper_bound(lines.ends.begin(), lines.ends.end(), half) -
                                    lines.ends.begin());
}

}  // namespace

std::string EncodeSvg(const Polylines& lines, const VectorPage& page, const TwoParts& parts) {
    const std::string head = Head(page);
    // The text's length is counted first, so that it is made once, at its
    // size, and its two halves written side by side.
    const bool two = parts && lines.points.size() >= kTwoPartPoints;
    const std::size_t middle = two ? MiddlePath(lines) : lines.Count();
    std::size_t firstLength = 0, secondLength = 0;
    const auto count = [&] { firstLength = PathsLength(lines, 0, middle); };
    const auto countSecond = [&] { secondLength = PathsLength(lines, middle, lines.Count()); };
    if (two)
        parts(count, countSecond);
    else
        count();
    const std::size_t size = head.size() + firstLength + secondLength + kTail.size();
    std::string s;
    s.reserve(size);
    OfferHugePages(s.data(), size);
    if (two) {
        // The pages taken in halves side by side; writing zeros then
        // costs one pass over memory already there.
        char* const at = s.data();
        parts([&] { TakePages(at, size / 2); }, [&] { TakePages(at + size / 2, size - size / 2); });
    }
    s.resize(size);
    char* const second = s.data() + head.size() + firstLength;
    const auto write = [&] { PutPaths(Put(s.data(), head), lines, 0, middle); };
    const auto writeSecond = [&] { Put(PutPaths(second, lines, middle, lines.Count()), kTail); };
    if (two) {
        parts(write, writeSecond);
    } else {
        write();
        writeSecond();
    }
    return s;
}

}  // namespace platform
