#pragma once

#include <functional>

namespace platform {

// The languages messages are told in: English, the texts as written, and
// Japanese, their translations in the catalogue (po/ja.po).
enum class Language { English, Japanese };

// How the platform tells its messages: in which language, and whether file
// names in them are quoted (ShellQuoted) or shown as they stand.
struct MessageStyle {
    Language language;
    bool quoteNames;
};

// The window's: the Japanese it has always shown, names as they stand,
// whatever the locale. The style of every program until it says otherwise.
inline constexpr MessageStyle kWindowStyle{Language::Japanese, false};

// Sets the style for the whole process; once, at the start, before any
// thread runs.
void SetMessageStyle(MessageStyle style) noexcept;
MessageStyle CurrentMessageStyle() noexcept;

// The language the environment asks messages in, read as gettext reads it:
// the locale of messages is LC_ALL, else LC_MESSAGES, else LANG; "C" or
// "POSIX" (or none) means English and LANGUAGE is then ignored; otherwise
// LANGUAGE, a list such as "ja:en", is gone through first, and the first
// language that has a catalogue wins; last the locale's own language. A
// locale whose character set is not UTF-8 gets English: the catalogue is
// UTF-8. No locale needs to be installed.
using Environment = std::function<const char*(const char* variable)>;
Language LanguageOfEnvironment(const Environment& environment);
Language LanguageOfEnvironment();  // of this process

// The command line's and the Python module's style: the environment's
// language, names quoted.
MessageStyle UsersStyle();

}  // namespace platform
