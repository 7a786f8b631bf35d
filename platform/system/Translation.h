#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// The text in the language of the current message style: its translation
// from the catalogue, or the English text itself where there is none.
// `english` must live as long as the program (a literal).
const char* Translated(const char* english);

// The translated text with each "%s" or "%d" replaced, in order, by the next
// argument (already made text); "%%" is a "%".
std::string Formatted(const char* english, std::initializer_list<std::string_view> arguments);

// A file name as the current message style shows it: quoted, or as it stands.
std::string NameInMessage(std::string_view fileName);

}  // namespace platform
