#include "platform/formats/NumberText.h"
#include "platform/formats/Vectors.h"

namespace platform {

namespace {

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

// "x y", after `before` unless it is 0.
void AppendPoint(std::string& out, char before, PathPoint p) {
    char text[56];
    char* at = text;
    if (before != 0) *at++ = before;
    at = WriteNumber(at, p.x);
    *at++ = ' ';
    at = WriteNumber(at, p.y);
    out.append(text, at);
}

}  // namespace

std::string EncodeSvg(const Polylines& lines, const VectorPage& page) {
    const bool known = page.xPelsPerMeter > 0 && page.yPelsPerMeter > 0;
    std::string s;
    // "L1234.5 678.5" a point, 20 bytes a path besides: room for the most,
    // so the text is not copied as it grows.
    s.reserve(512 + 14 * lines.points.size() + 20 * lines.Count());
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
    s += " width=\"" + Length(page.width, known ? page.xPelsPerMeter : 0) + "\"";  // page size
    s += " height=\"" + Length(page.height, known ? page.yPelsPerMeter : 0) +
         "\"";  // in mm when known
    s += " viewBox=\"0 0 " + std::to_string(page.width) + " " + std::to_string(page.height) +
         "\">\n";                                                   // user units are pixels, y down
    s += "<g fill=\"none\" stroke=\"black\" stroke-width=\"1\"";    // centre lines, one pixel wide
    s += " stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";  // round caps show the dots
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const auto path = lines.Path(i);
        s += "<path d=\"M";  // one path per polyline
        AppendPoint(s, 0, path[0]);
        if (path.size() == 1) s += "h0";  // a dot: zero length
        for (std::size_t j = 1; j < path.size(); ++j) AppendPoint(s, 'L', path[j]);
        s += "\"/>\n";
    }
    s += "</g>\n";
    s += "</svg>\n";
    return s;
}

}  // namespace platform
