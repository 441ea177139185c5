// What the host's Debug.GetSyntaxErrorString can be and do, and the error
// text the plug-in makes of each: one table for the tests of the error path
// as a unit and of the action's rejected calls by either route.
#ifndef GLYPHTROVE_TEST_FORMATTER_CASES_H
#define GLYPHTROVE_TEST_FORMATTER_CASES_H

#include <string>
#include <vector>

#include "script_state.h"

struct FormatterCase {
    std::string name;
    void (*install)(const glyphhost::ScriptState& state);
    // The error of the first rejected call after install, and of the next
    // one, which differs when the formatter replaced Debug while it ran.
    // "{}" stands for the call's plain message.
    std::string first;
    std::string next;
    // Looking up the formatter raises Lua's own error (Debug is no table),
    // which is then the first call's error instead of a formatted text.
    bool luaError = false;

    static std::string Fill(const std::string& expected, const std::string& plain);
};

const std::vector<FormatterCase>& FormatterCases();

// A formatter that records what it was given and returns "recorded".
struct FormatterRecord {
    int calls;
    int arguments;     // lua_gettop at the call
    int type;          // lua_type of the first argument
    char message[256];
};
extern FormatterRecord Recorded;
int RecordingFormatter(lua_State* L);

#endif
