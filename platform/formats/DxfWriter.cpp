#include <cstdio>

#include "platform/formats/NumberText.h"
#include "platform/formats/Vectors.h"

namespace platform {

namespace {

// A DXF file is pairs of lines: a group code, then its value.
class DxfText {
public:
    void Group(int code, const std::string& value) {
        text_ += std::to_string(code);
        text_ += '\n';
        text_ += value;
        text_ += '\n';
    }
    void Number(int code, double value) {
        std::string v;
        AppendNumber(v, value);
        Group(code, v);
    }
    // Entities carry a handle: hexadecimal, unique in the file.
    void Handle() {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(nextHandle_++));
        Group(5, hex);
    }
    std::string& Text() { return text_; }

private:
    std::string text_;
    unsigned long long nextHandle_ = 0x100;
};

}  // namespace

std::string EncodeDxf(const Polylines& lines, const VectorPage& page) {
    const bool known = page.xPelsPerMeter > 0 && page.yPelsPerMeter > 0;
    const double sx = known ? 1000.0 / page.xPelsPerMeter : 1.0;
    const double sy = known ? 1000.0 / page.yPelsPerMeter : 1.0;
    const auto X = [&](PathPoint p) { return p.x * sx; };
    const auto Y = [&](PathPoint p) { return (page.height - static_cast<double>(p.y)) * sy; };
    DxfText dxf;
    // "10\n123.456...\n20\n..." a vertex, some 60 bytes an entity besides.
    dxf.Text().reserve(512 + 48 * lines.points.size() + 64 * lines.Count());
    dxf.Group(0, "SECTION");
    dxf.Group(2, "HEADER");
    dxf.Group(9, "$ACADVER");
    dxf.Group(1, "AC1015");  // AutoCAD 2000, the first with LWPOLYLINE in ASCII files
    dxf.Group(9, "$INSUNITS");
    dxf.Group(70, known ? "4" : "0");  // 4 millimetres, 0 no units
    dxf.Group(0, "ENDSEC");
    dxf.Group(0, "SECTION");
    dxf.Group(2, "ENTITIES");
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const auto path = lines.Path(i);
        if (path.size() == 1) {
            dxf.Group(0, "POINT");  // a dot
            dxf.Handle();
            dxf.Group(100, "AcDbEntity");
            dxf.Group(8, "0");  // layer
            dxf.Group(100, "AcDbPoint");
            dxf.Number(10, X(path[0]));  // x
            dxf.Number(20, Y(path[0]));  // y
            dxf.Number(30, 0.0);         // z
            continue;
        }
        const bool closed =
            path.size() > 2 && path.front().x == path.back().x && path.front().y == path.back().y;
        const std::size_t vertices = closed ? path.size() - 1 : path.size();
        dxf.Group(0, "LWPOLYLINE");
        dxf.Handle();
        dxf.Group(100, "AcDbEntity");
        dxf.Group(8, "0");  // layer
        dxf.Group(100, "AcDbPolyline");
        dxf.Group(90, std::to_string(vertices));  // vertex count
        dxf.Group(70, closed ? "1" : "0");        // 1: closed
        for (std::size_t j = 0; j < vertices; ++j) {
            dxf.Number(10, X(path[j]));  // vertex x
            dxf.Number(20, Y(path[j]));  // vertex y
        }
    }
    dxf.Group(0, "ENDSEC");
    dxf.Group(0, "EOF");
    return std::move(dxf.Text());
}

}  // namespace platform
