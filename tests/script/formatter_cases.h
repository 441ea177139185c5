// What the host's Debug.GetSyntaxErrorString can be and do, and the error
// text the plug-in makes of each: shared by the tests through the module
// and the unit tests of the error path.
#ifndef GLYPHTROVE_TEST_FORMATTER_CASES_H
#define GLYPHTROVE_TEST_FORMATTER_CASES_H

#include <string>
#include <vector>

#include "script_state.h"

struct FormatterCase {
    std::string name;
    void (*install)(glyphhost::ScriptState& state);
    // The error text; "{}" stands for the plain message.
    std::string expected;
    // Looking up Debug.GetSyntaxErrorString raises Lua's own error, which is
    // then the error, instead of a formatted text.
    bool luaError = false;

    std::string Expected(const std::string& plain) const;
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
