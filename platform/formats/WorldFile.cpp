/*
 * Finds the small text file that places a picture on a map and reads its six numbers. Candidate
 * names are tried in order and the first regular file decides: if its content is wrong, an error
 * is raised and later names are not tried.
 */
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/formats/Vectors.h"
#include "platform/system/Error.h"

namespace platform {

namespace {

// The names a world file goes by beside scan.tif: scan.tfw, scan.tifw,
// scan.wld.
std::vector<std::filesystem::path> WorldFileNames(const std::filesystem::path& picture) {
    std::string ext = picture.extension().string();
    std::vector<std::filesystem::path> names;
    // The dot counts, so at least two letters are needed; .jpeg gives .jgw, then .jpegw.
    if (ext.size() >= 3) {
        const std::string shortExt = ext.substr(0, 2) + ext.back() + "w";  // .tif -> .tfw
        names.push_back(std::filesystem::path(picture).replace_extension(shortExt));
        names.push_back(std::filesystem::path(picture).replace_extension(ext + "w"));
    }
    names.push_back(std::filesystem::path(picture).replace_extension(".wld"));
    return names;
}

}  // namespace

std::optional<WorldFile> WorldFileBeside(const std::string& pictureName) {
    for (const std::filesystem::path& name : WorldFileNames(pictureName)) {
        std::error_code error;
        // With the error code, a path that cannot be examined is passed over instead of throwing.
        if (!std::filesystem::is_regular_file(name, error)) continue;
        std::ifstream in(name);
        WorldFile w{};
        std::string extra;
        // Text after the sixth number is refused too.
        if (!(in >> w.a >> w.d >> w.b >> w.e >> w.c >> w.f) || (in >> extra))
            throw Error("the world file " + name.string() + " is not six numbers",
                        Reason::CannotOpen);
        return w;
    }
    return std::nullopt;
}

}  // namespace platform
