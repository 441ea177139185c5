/*
 * Compares two structures by walking a table that gives each member's name, offset, size and
 * display form, and lists the members whose bytes differ. Both public functions pass their table
 * and the two raw addresses to one template, which compares bytes first and formats the two values
 * only on a mismatch. The tables are constant and the text is built afresh on each call, so calls
 * share no changing state.
 */
#include "chooser_structures.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {

enum class Shown { Decimal, Hex, Text };

struct Member {
    const char* name;
    size_t offset;
    size_t size;
    Shown shown;
};

// The null pointer is not dereferenced: sizeof leaves its operand unevaluated and takes only the
// member's type.
#define MEMBER(type, name, shown) {#name, offsetof(type, name), sizeof(static_cast<type*>(nullptr)->name), shown}

const Member ChooseFontMembers[] = {
    MEMBER(CHOOSEFONTA, lStructSize, Shown::Decimal),
    MEMBER(CHOOSEFONTA, hwndOwner, Shown::Hex),
    MEMBER(CHOOSEFONTA, hDC, Shown::Hex),
    MEMBER(CHOOSEFONTA, lpLogFont, Shown::Hex),
    MEMBER(CHOOSEFONTA, iPointSize, Shown::Decimal),
    MEMBER(CHOOSEFONTA, Flags, Shown::Hex),
    MEMBER(CHOOSEFONTA, rgbColors, Shown::Hex),
    MEMBER(CHOOSEFONTA, lCustData, Shown::Hex),
    MEMBER(CHOOSEFONTA, lpfnHook, Shown::Hex),
    MEMBER(CHOOSEFONTA, lpTemplateName, Shown::Hex),
    MEMBER(CHOOSEFONTA, hInstance, Shown::Hex),
    MEMBER(CHOOSEFONTA, lpszStyle, Shown::Hex),
    MEMBER(CHOOSEFONTA, nFontType, Shown::Hex),
    {"the padding after nFontType", offsetof(CHOOSEFONTA, nFontType) + sizeof(WORD), sizeof(WORD), Shown::Hex},
    MEMBER(CHOOSEFONTA, nSizeMin, Shown::Decimal),
    MEMBER(CHOOSEFONTA, nSizeMax, Shown::Decimal),
};

const Member LogFontMembers[] = {
    MEMBER(LOGFONTA, lfHeight, Shown::Decimal),
    MEMBER(LOGFONTA, lfWidth, Shown::Decimal),
    MEMBER(LOGFONTA, lfEscapement, Shown::Decimal),
    MEMBER(LOGFONTA, lfOrientation, Shown::Decimal),
    MEMBER(LOGFONTA, lfWeight, Shown::Decimal),
    MEMBER(LOGFONTA, lfItalic, Shown::Decimal),
    MEMBER(LOGFONTA, lfUnderline, Shown::Decimal),
    MEMBER(LOGFONTA, lfStrikeOut, Shown::Decimal),
    MEMBER(LOGFONTA, lfCharSet, Shown::Decimal),
    MEMBER(LOGFONTA, lfOutPrecision, Shown::Decimal),
    MEMBER(LOGFONTA, lfClipPrecision, Shown::Decimal),
    MEMBER(LOGFONTA, lfQuality, Shown::Decimal),
    MEMBER(LOGFONTA, lfPitchAndFamily, Shown::Decimal),
    MEMBER(LOGFONTA, lfFaceName, Shown::Text),
};

#undef MEMBER

// This pins the 32-bit layout; with 8-byte pointers the build stops here. It checks the
// structures' sizes and not the tables, so an entry taken out of a table would go uncompared
// without an error.
static_assert(sizeof(CHOOSEFONTA) == 60 && sizeof(LOGFONTA) == 60, "the members above cover every byte");

std::string Value(const unsigned char* bytes, const Member& member)
{
    // Room for the longest number: -2147483648 takes 12 bytes with its NUL, 0xFFFFFFFF takes 11.
    char text[16];
    if (member.shown == Shown::Text) {
        // Up to the last non-NUL byte, every byte that is not plain ASCII escaped.
        size_t end = member.size;
        while (end > 0 && bytes[end - 1] == 0)
            end--;
        std::string shown = "\"";
        for (size_t i = 0; i < end; i++) {
            if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '"' && bytes[i] != '\\') {
                shown += static_cast<char>(bytes[i]);
            } else {
                // Quotes and backslashes come here too, so a backslash in a name shows as \x5C and
                // cannot be taken for the start of an escape.
                std::snprintf(text, sizeof text, "\\x%02X", bytes[i]);
                shown += text;
            }
        }
        return shown + "\"";
    }
    unsigned value = 0;
    // Little-endian, so the highest byte goes in first: 8C 00 00 00 gives 0x8C, or 140.
    for (size_t i = member.size; i-- > 0;)
        value = value << 8 | bytes[i];
    if (member.shown == Shown::Hex) {
        std::snprintf(text, sizeof text, "0x%X", value);
    } else if (member.size == 4) {
        // Four-byte decimals print as signed, so an lfHeight of 0xFFFFFFF0 reads -16; the one-byte
        // members take the branch below and read 0 to 255.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    } else {
        std::snprintf(text, sizeof text, "%u", value);
    }
    return text;
}

// N comes from the table's own type, so a new entry needs no count changed. Both pointers must
// address the structure the table describes, as nothing checks that through void.
template <size_t N>
std::string Differences(const Member (&members)[N], const void* expected, const void* actual)
{
    const unsigned char* want = static_cast<const unsigned char*>(expected);
    const unsigned char* got = static_cast<const unsigned char*>(actual);
    std::string differences;
    for (const Member& member : members) {
        if (std::memcmp(want + member.offset, got + member.offset, member.size) == 0)
            continue;
        differences += differences.empty() ? "" : ", ";
        differences += std::string(member.name) + " " + Value(got + member.offset, member) + " (expected " +
                       Value(want + member.offset, member) + ")";
    }
    return differences;
}

}  // namespace

std::string ChooseFontDifferences(const CHOOSEFONTA& expected, const CHOOSEFONTA& actual)
{
    return Differences(ChooseFontMembers, &expected, &actual);
}

std::string LogFontDifferences(const LOGFONTA& expected, const LOGFONTA& actual)
{
    return Differences(LogFontMembers, &expected, &actual);
}

}  // namespace testsupport
