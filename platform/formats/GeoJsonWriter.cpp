/*
 * Turns traced lines into the text of one GeoJSON FeatureCollection, appended piece by piece to a
 * single string. Each path becomes one feature without properties: a Point for a single point,
 * otherwise a LineString. Positions go through one helper, which applies the page's world file
 * when there is one.
 */
#include "platform/formats/NumberText.h"
#include "platform/formats/Vectors.h"

namespace platform {

namespace {

void AppendPosition(std::string& out, PathPoint p, const std::optional<WorldFile>& world) {
    out += '[';
    if (world) {
        // The world file places pixel centres; (0.5, 0.5) is the first.
        const double column = p.x - 0.5, row = p.y - 0.5;
        // An affine map: the point (2.5, 0.5) is column 2, row 0 and lands at (2a + c, 2d + f).
        AppendNumber(out, world->a * column + world->b * row + world->c);
        out += ',';
        AppendNumber(out, world->d * column + world->e * row + world->f);
    } else {
        AppendNumber(out, p.x);
        out += ',';
        AppendNumber(out, p.y);
    }
    out += ']';
}

}  // namespace

std::string EncodeGeoJson(const Polylines& lines, const VectorPage& page) {
    std::string s;
    s.reserve(64 + (lines.points.size() * (page.world ? 40 : 16)) + 80 * lines.Count());
    s += "{\"type\":\"FeatureCollection\",\"features\":[\n";
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const auto path = lines.Path(i);
        s += i == 0 ? "" : ",\n";
        s += "{\"type\":\"Feature\",\"properties\":{},\"geometry\":";
        if (path.size() == 1) {
            s += "{\"type\":\"Point\",\"coordinates\":";  // a dot
            AppendPosition(s, path[0], page.world);
        } else {
            s += "{\"type\":\"LineString\",\"coordinates\":[";
            // A closed path keeps its repeated last point, since only that shows the closure in a
            // LineString.
            for (std::size_t j = 0; j < path.size(); ++j) {
                if (j > 0) s += ',';
                AppendPosition(s, path[j], page.world);
            }
            s += ']';
        }
        s += "}}";
    }
    s += "\n]}\n";
    return s;
}

}  // namespace platform
