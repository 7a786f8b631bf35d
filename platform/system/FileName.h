#pragma once

#include <string>

namespace platform {

// The extension of a file name, dot included: the text from the last "." to
// the end, when no "/", "\" or ":" comes after that dot; otherwise empty.
std::string ExtractFileExt(const std::string& fileName);

// Compares two texts ignoring case: < 0, 0 or > 0.
int AnsiCompareText(const std::string& a, const std::string& b);

}  // namespace platform
