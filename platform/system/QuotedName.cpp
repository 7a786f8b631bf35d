/*
 * Turns names and library text into printable text, and makes names safe to paste as one shell
 * word. Everything rests on one UTF-8 check, which gives the length of a printable character or 0
 * for a byte that must be escaped. For a name, a first pass over the text picks the quoting style
 * and a second builds the result; plain text needs one pass and gets escapes without quotes. No
 * state is kept between calls.
 */
#include "platform/system/QuotedName.h"

#include <cstdint>

namespace platform {
namespace {

// Characters a shell takes apart anywhere in a word.
bool IsShellSpecial(char c) {
    switch (c) {
        case ' ':
        case '!':
        case '"':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case ';':
        case '<':
        case '=':
        case '>':
        case '?':
        case '[':
        case '\\':
        case '^':
        case '`':
        case '|':
            return true;
        default:
            return false;
    }
}

// The length of the UTF-8 character that starts at `at` when it is a whole,
// shortest-form, printable one (no C1 control); 0 otherwise.
std::size_t PrintableCharacterAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead >= 0x20 && lead < 0x7f) return 1;
    std::size_t length;
    std::uint32_t point;
    // Leads 0xc0 and 0xc1 could only start overlong forms, so every two-byte sequence that gets
    // through is already shortest.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        point = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        point = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: e3 81 82 goes 0x3, 0xc1, 0x3042.
        point = point << 6 | (byte(at + i) & 0x3fu);
    }
    // e0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    const bool shortest =
        (length == 3 && point >= 0x800) || (length == 4 && point >= 0x10000) || length == 2;
    const bool surrogate = point >= 0xd800 && point <= 0xdfff;
    const bool c1Control = point >= 0x80 && point <= 0x9f;
    if (!shortest || surrogate || c1Control || point > 0x10ffff) return 0;
    return length;
}

// One byte inside $'...': the C escape where there is one, else octal.
std::string Escaped(std::uint8_t byte) {
    switch (byte) {
        case '\a':
            return "\\a";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\v':
            return "\\v";
        default:
            break;
    }
    // Always three digits, so a digit that follows in the text is not taken into the escape: 0x1b
    // gives 0, 3, 3, thus \033.
    const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                          static_cast<char>('0' + ((byte >> 3) & 7)),
                          static_cast<char>('0' + (byte & 7)), '\0'};
    return octal;
}

struct Survey {
    bool special = false;    // needs quotes
    bool onlyQuotes = true;  // every special character is a "'" or a space
};

// Both flags only ever move away from their defaults, so one pass in any order settles them;
// onlyQuotes means something only once special is set.
Survey Surveyed(std::string_view name) {
    Survey survey;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = PrintableCharacterAt(name, at);
        if (length == 0) {
            survey.special = true;
            survey.onlyQuotes = false;
            // Steps a single byte, so a valid character right after a bad byte is still
            // recognised.
            ++at;
            continue;
        }
        const char c = name[at];
        // These two matter to a shell only at the start of a word, and a brace only when it is the
        // whole word: a~b stays bare, ~b does not.
        const bool atStart = at == 0 && (c == '#' || c == '~');
        const bool lonely = name.size() == 1 && (c == '{' || c == '}');
        if (length == 1 && (IsShellSpecial(c) || atStart || lonely)) {
            survey.special = true;
            if (c != '\'' && c != ' ') survey.onlyQuotes = false;
        }
        at += length;
    }
    return survey;
}

}  // namespace

std::string ShellQuoted(std::string_view name) {
    if (name.empty()) return "''";
    const Survey survey = Surveyed(name);
    if (!survey.special) return std::string(name);
    const bool hasQuote = name.find('\'') != std::string_view::npos;
    if (hasQuote && survey.onlyQuotes) return "\"" + std::string(name) + "\"";
    // From here `open` tells whether a single quote awaits its partner. A name of a, newline, b
    // becomes 'a'$'\n''b', three adjacent pieces the shell joins into one word.
    std::string quoted = "'";
    bool open = true;  // inside '...'
    for (std::size_t at = 0; at < name.size();) {
        if (PrintableCharacterAt(name, at) == 0) {
            // A run of unprintable bytes shares one $'...'.
            if (open) quoted += "'";
            quoted += "$'";
            for (; at < name.size() && PrintableCharacterAt(name, at) == 0; ++at)
                quoted += Escaped(static_cast<std::uint8_t>(name[at]));
            quoted += "'";
            open = false;
            continue;
        }
        if (!open) {
            quoted += "'";
            open = true;
        }
        const std::size_t length = PrintableCharacterAt(name, at);
        // A single quote cannot be escaped within '...', so the string is closed, \' added and a
        // new one opened; `open` stays true.
        if (name[at] == '\'')
            quoted += "'\\''";
        else
            quoted.append(name.substr(at, length));
        at += length;
    }
    // A name that ends in an escaped run has its last quote already.
    if (open) quoted += "'";
    return quoted;
}

std::string PrintableText(std::string_view text) {
    std::string printable;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = PrintableCharacterAt(text, at);
        if (length == 0) {
            printable += Escaped(static_cast<std::uint8_t>(text[at++]));
            continue;
        }
        printable.append(text.substr(at, length));
        at += length;
    }
    return printable;
}

}  // namespace platform
