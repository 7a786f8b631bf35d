#pragma once

#include <cstddef>

// The Japanese catalogue, compiled by msgfmt from po/ja.po at build time and
// built into the library, so every program finds it wherever it runs from.
namespace platform::catalogue {

extern const unsigned char kJapanese[];
extern const std::size_t kJapaneseSize;

}  // namespace platform::catalogue
