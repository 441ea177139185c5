// glyphhost's text at its borders. The command line and what glyphhost
// prints are the terminal's text: Windows hands the command line over in
// UTF-16, and glyphhost prints UTF-8 (on a console, the console's own
// characters). The module, the font dialog and Windows' 8-bit interfaces take
// text in the system's ANSI code page. glyphhost converts between the two
// itself, so that the module gets the bytes that a script in that code page
// would give it, and hands back the same bytes.
#ifndef GLYPHHOST_TERMINAL_TEXT_H
#define GLYPHHOST_TERMINAL_TEXT_H

#include <cstdio>
#include <stdexcept>
#include <string>

#include "lua_value.h"

namespace glyphhost {

// A word of the command line that the ANSI code page cannot hold; what()
// says which character it lacks, in UTF-8.
struct UnwritableText : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Utf8FromWide(const std::wstring& text);

// text in the ANSI code page; throws UnwritableText for a character that the
// code page lacks (no look-alike is put in its place).
std::string AnsiFromWide(const std::wstring& text);

// A word that is read as a Lua value (ParseArgumentLiteral), in the ANSI code
// page. Inside a quoted string each character outside ASCII becomes the
// decimal escapes of its bytes: a byte of a two-byte character (a second byte
// may be a backslash or a quote) is then never read as the string's syntax,
// and an escape written in the word (\ddd) still stands for one byte of the
// text the module gets. Throws UnwritableText as AnsiFromWide does.
std::string AnsiLiteralFromWide(const std::wstring& word);

// Text of the ANSI code page in UTF-8.
std::string Utf8FromAnsi(const std::string& text);

// value with every string in it (table keys and values too) from the ANSI
// code page in UTF-8, for FormatValue to quote in the terminal's characters.
Value Utf8Value(const Value& value);

// Writes UTF-8 text to stream: to a console as its characters, anywhere else
// (a file, a pipe) as the UTF-8 bytes.
void WriteTerminalText(std::FILE* stream, const std::string& utf8);

}  // namespace glyphhost

#endif
