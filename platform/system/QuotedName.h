#pragma once

#include <string>
#include <string_view>

namespace platform {

// A file name as GNU tools show it (`ls --quoting-style=shell-escape`): as it
// stands when it holds nothing a shell would take apart; otherwise in single
// quotes (double quotes for a name whose only trouble is a "'"), with every
// control character and every byte that is not part of a UTF-8 character
// written as $'\n' or $'\033'. What comes out is printable and, pasted into
// a shell, names the same file; so a name can neither drive the terminal
// nor pass for a line of its own.
std::string ShellQuoted(std::string_view name);

// A library's text as it stands but for its control characters and the
// bytes that are not part of a UTF-8 character, each written as a C escape
// (\n, or \ooo in octal, as `ls -b` does): a name the library puts in its
// text cannot reach the terminal raw either.
std::string PrintableText(std::string_view text);

}  // namespace platform
