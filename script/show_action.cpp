// The Show action: argument checks, the dialog run, and the result table.
#include "show_action.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <commdlg.h>

#include "error_report.h"
#include "font_choice.h"
#include "font_chooser.h"
#include "lua_c_api.h"

int RoundToPointSize(double size)
{
    // Worked out on the number's bits alone, with no floating-point
    // instruction: the answer does not depend on the rounding mode, the
    // precision or the exception masks a host set for the thread, and leaves
    // them as they were. (A host on Direct3D, for one, runs the x87 at 24
    // bits, where the difference between a size and its whole part loses the
    // bits that tell a half from a hair above it.)
    unsigned long long bits;
    memcpy(&bits, &size, sizeof bits);
    const int exponent = (int)(bits >> 52 & 0x7FF) - 1023;  // |size| is 1.fraction times 2^exponent
    if (exponent > 30)
        return INT_MIN;  // 2^31 or more, infinite or NaN
    if (exponent < -1)
        return 0;        // less than a half, zero included
    const unsigned long long significand = (bits & 0xFFFFFFFFFFFFFull) | 1ull << 52;
    const int fractionBits = 52 - exponent;  // 22 to 53
    unsigned long long whole = significand >> fractionBits;
    const unsigned long long fraction = significand & ((1ull << fractionBits) - 1);
    const unsigned long long half = 1ull << (fractionBits - 1);
    if (fraction > half || (fraction == half && (whole & 1) != 0))
        whole++;
    if (whole > INT_MAX)
        return INT_MIN;  // 2^31, from a size of 2147483647.5 up or -2147483648.5 down
    const bool negative = (bits >> 63) != 0;
    return negative ? -(int)whole : (int)whole;
}

char* FormatColourHex(COLORREF colour, char* out)
{
    static const char Digits[] = "0123456789ABCDEF";
    const unsigned components[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    for (int i = 0; i < 3; i++) {
        out[2 * i] = Digits[components[i] >> 4];
        out[2 * i + 1] = Digits[components[i] & 0xF];
    }
    out[6] = '\0';
    return out;
}

static void SetStringField(lua_State* L, const char* key, const char* value)
{
    lua_pushstring(L, key);
    lua_pushstring(L, value);
    lua_settable(L, -3);
}

static void SetNumberField(lua_State* L, const char* key, double value)
{
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    lua_settable(L, -3);
}

static void SetBooleanField(lua_State* L, const char* key, bool value)
{
    lua_pushstring(L, key);
    lua_pushboolean(L, value ? 1 : 0);
    lua_settable(L, -3);
}

// Builds the result table from the last choice. Only fixed buffers live here,
// so a memory error raised by Lua leaves nothing behind.
static void PushFontChoice(lua_State* L)
{
    char face[LF_FACESIZE];
    char hex[8];
    FaceName(face);
    const unsigned style = StyleFlags();
    const COLORREF colour = Colour();

    lua_newtable(L);
    SetStringField(L, FontChoiceFieldNames[FieldFont], face);
    SetNumberField(L, FontChoiceFieldNames[FieldSize], PointSize());
    SetBooleanField(L, FontChoiceFieldNames[FieldBold], (style & StyleBold) != 0);
    SetBooleanField(L, FontChoiceFieldNames[FieldItalics], (style & StyleItalic) != 0);
    SetBooleanField(L, FontChoiceFieldNames[FieldUnderline], (style & StyleUnderline) != 0);
    SetBooleanField(L, FontChoiceFieldNames[FieldStrikeOut], (style & StyleStrikeOut) != 0);
    SetNumberField(L, FontChoiceFieldNames[FieldColorDecimal], colour);
    SetNumberField(L, FontChoiceFieldNames[FieldColorRed], GetRValue(colour));
    SetNumberField(L, FontChoiceFieldNames[FieldColorGreen], GetGValue(colour));
    SetNumberField(L, FontChoiceFieldNames[FieldColorBlue], GetBValue(colour));
    SetStringField(L, FontChoiceFieldNames[FieldColorHex], FormatColourHex(colour, hex));
}

int __cdecl ShowDialog(lua_State* L)
{
    RequireArgumentCount(L, 2);
    char* face = RequireStringArgument(L, 1);
    // From here until free() nothing may raise: lua_tonumber never does.
    const int size = RoundToPointSize(lua_tonumber(L, 2));
    const bool confirmed = RunFontChooser(face, size, CF_EFFECTS);
    free(face);

    if (confirmed)
        PushFontChoice(L);
    else
        lua_pushnil(L);
    return 1;
}
