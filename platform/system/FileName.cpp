#include "platform/system/FileName.h"

#include <cctype>

namespace platform {

std::string ExtractFileExt(const std::string& fileName) {
    // Names are UTF-8 here: no byte of a multibyte character is ASCII, so a
    // plain byte scan never takes part of one for a separator.
    const auto last = fileName.find_last_of("./\\:");
    if (last == std::string::npos || fileName[last] != '.') return {};
    return fileName.substr(last);
}

int AnsiCompareText(const std::string& a, const std::string& b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform
