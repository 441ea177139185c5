// Argument checks and the error messages they raise.
//
// A failed check builds a plain message, lets the host format it, keeps the
// formatted text in ErrorText and raises that text with lua_error, which
// long-jumps out of the script function: nothing here may hold a resource
// across a Lua call that can raise.
#include "error_report.h"

#include <stdlib.h>
#include <string.h>

#include "lua_c_api.h"

enum { ErrorTextBufferSize = 1024 };

char ErrorText[ErrorTextBufferSize];
int ErrorTextCapacity;

static const char TooLongMessage[] = "Formatted error string is too long for buffer.";

void InitErrorText()
{
    ErrorTextCapacity = ErrorTextBufferSize;
    ErrorText[0] = '\0';
}

static void SetErrorText(const char* text, size_t length)
{
    memcpy(ErrorText, text, length);
    ErrorText[length] = '\0';
}

// Takes the formatter's result, at the top of the stack, into ErrorText.
// A result that is neither a string nor a number gives no text.
static void TakeFormattedText(lua_State* L, const char* message)
{
    const char* formatted = lua_tostring(L, -1);
    if (formatted == NULL) {
        SetErrorText(message, strlen(message));
        return;
    }
    size_t length = strlen(formatted);
    if (length < (size_t)ErrorTextCapacity)
        SetErrorText(formatted, length);
    else
        SetErrorText(TooLongMessage, sizeof TooLongMessage - 1);
}

void FormatErrorText(lua_State* L, const char* message)
{
    // A Debug that cannot be indexed raises Lua's own error right here.
    lua_pushstring(L, "Debug");
    lua_gettable(L, LUA_GLOBALSINDEX);
    lua_pushstring(L, "GetSyntaxErrorString");
    lua_gettable(L, -2);
    lua_remove(L, -2);

    if (lua_type(L, -1) != LUA_TFUNCTION) {
        // Only a real function is called, not a value with a __call metamethod.
        SetErrorText(message, strlen(message));
        lua_remove(L, -1);
        return;
    }
    lua_pushstring(L, message);
    if (lua_pcall(L, 1, 1, 0) == 0)
        TakeFormattedText(L, message);
    else
        SetErrorText(message, strlen(message));  // the formatter's own error is dropped
    lua_remove(L, -1);
}

void RaiseScriptError(lua_State* L)
{
    lua_pushstring(L, ErrorText);
    lua_error(L);
    abort();  // lua_error never returns
}

[[noreturn]] static void ReportFailure(lua_State* L, const char* message)
{
    FormatErrorText(L, message);
    RaiseScriptError(L);
}

// The most characters FormatDecimal writes ("-2147483648").
enum { MaxDecimalLength = 11 };

// Appends a string literal to the text in message, which holds at most
// MaxUsed characters before it; that both fit the buffer is checked when
// compiling.
template <size_t MaxUsed, size_t Size, size_t Length>
static void AppendLiteral(char (&message)[Size], const char (&literal)[Length])
{
    static_assert(MaxUsed + Length <= Size, "the message does not fit its buffer");
    memcpy(message + strlen(message), literal, Length);
}

char* FormatDecimal(int value, char* out)
{
    char digits[12];
    int count = 0;
    // Work with the magnitude as unsigned so that the most negative value is exact.
    unsigned magnitude = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    char* p = out;
    if (value < 0)
        *p++ = '-';
    while (count > 0)
        *p++ = digits[--count];
    *p = '\0';
    return out;
}

void RequireArgumentCount(lua_State* L, int count)
{
    if (lua_gettop(L) >= count)
        return;
    char message[64];
    FormatDecimal(count, message);
    AppendLiteral<MaxDecimalLength>(message, " arguments required.");
    ReportFailure(L, message);
}

char* RequireStringArgument(lua_State* L, int position)
{
    const char* text = lua_tostring(L, position);
    if (text == NULL) {
        char message[64] = "Argument ";
        FormatDecimal(position, message + strlen(message));
        AppendLiteral<sizeof "Argument " + MaxDecimalLength>(message, " must be a string.");
        ReportFailure(L, message);
    }
    char* copy = strdup(text);
    if (copy == NULL) {
        lua_pushstring(L, "not enough memory");
        lua_error(L);
    }
    return copy;
}
