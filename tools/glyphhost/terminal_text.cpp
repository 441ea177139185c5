#include "terminal_text.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace glyphhost {

namespace {

std::wstring WideFrom(UINT codePage, const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], length);
    return wide;
}

// text in the ANSI code page, and whether every character had its own form
// there. UTF-8 as the ANSI code page holds every character, and refuses the
// flag and the question (WideCharToMultiByte fails with them).
bool TryAnsiFromWide(const std::wstring& text, std::string& ansi)
{
    ansi.clear();
    if (text.empty())
        return true;
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL replaced = FALSE;
    BOOL* askReplaced = utf8 ? nullptr : &replaced;
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, askReplaced);
    if (length <= 0)
        return false;
    ansi.assign(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, flags, text.data(), size, &ansi[0], length, nullptr, askReplaced);
    return !replaced;
}

// The length of the character at text[i]: two UTF-16 units for a surrogate pair.
size_t CharacterLength(const std::wstring& text, size_t i)
{
    return IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]) ? 2 : 1;
}

[[noreturn]] void RefuseUnwritable(const std::wstring& text)
{
    std::wstring missing;
    std::string ignored;
    for (size_t i = 0; i < text.size() && missing.empty();) {
        const size_t length = CharacterLength(text, i);
        if (!TryAnsiFromWide(text.substr(i, length), ignored))
            missing = text.substr(i, length);
        i += length;
    }
    throw UnwritableText("\"" + Utf8FromWide(text) + "\" cannot be written in the system's ANSI code page (" +
                         std::to_string(GetACP()) + "), in which the module and the font dialog take their "
                         "texts: it has no \"" + Utf8FromWide(missing) + "\"");
}

}  // namespace

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &utf8[0], length, nullptr, nullptr);
    return utf8;
}

std::string AnsiFromWide(const std::wstring& text)
{
    std::string ansi;
    if (!TryAnsiFromWide(text, ansi))
        RefuseUnwritable(text);
    return ansi;
}

std::string AnsiLiteralFromWide(const std::wstring& word)
{
    const std::string plain = AnsiFromWide(word);
    if (word.empty() || (word[0] != L'"' && word[0] != L'\''))
        return plain;
    std::string literal;
    bool escape = false;  // the character before was a backslash that begins an escape
    for (size_t i = 0; i < word.size();) {
        const wchar_t c = word[i];
        if (c < 0x80) {
            literal += static_cast<char>(c);
            escape = !escape && c == L'\\';
            i++;
            continue;
        }
        const size_t length = CharacterLength(word, i);
        // A backslash before any other character stands for that character.
        if (escape)
            literal.pop_back();
        escape = false;
        for (unsigned char byte : AnsiFromWide(word.substr(i, length))) {
            char digits[8];
            (void)std::snprintf(digits, sizeof digits, "\\%03u", byte);
            literal += digits;
        }
        i += length;
    }
    return literal;
}

std::string Utf8FromAnsi(const std::string& text)
{
    return Utf8FromWide(WideFrom(CP_ACP, text));
}

Value Utf8Value(const Value& value)
{
    Value converted = value;
    if (converted.type == Value::Type::String)
        converted.string = Utf8FromAnsi(value.string);
    for (auto& entry : converted.entries) {
        entry.first = Utf8Value(entry.first);
        entry.second = Utf8Value(entry.second);
    }
    return converted;
}

void WriteTerminalText(std::FILE* stream, const std::string& utf8)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode)) {
        (void)std::fflush(stream);
        const std::wstring wide = WideFrom(CP_UTF8, utf8);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    (void)std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

}  // namespace glyphhost
