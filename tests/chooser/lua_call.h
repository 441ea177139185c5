// Calls of the Show action from a test, every Lua call inside lua_cpcall, so
// that a Lua error never long-jumps over a frame of the test; results are
// copied into plain structures.
#ifndef GLYPHTROVE_LUA_CALL_H
#define GLYPHTROVE_LUA_CALL_H

#include "lua_c_api.h"

namespace showtest {

struct Arg {
    enum Type { Nil, Number, String, Table, Boolean } type = Nil;
    double number = 0;
    const char* text = nullptr;
    bool boolean = false;
    static Arg Num(double n) { Arg a; a.type = Number; a.number = n; return a; }
    static Arg Str(const char* s) { Arg a; a.type = String; a.text = s; return a; }
    static Arg None() { return Arg(); }
    static Arg EmptyTable() { Arg a; a.type = Table; return a; }
    static Arg Bool(bool b) { Arg a; a.type = Boolean; a.boolean = b; return a; }
};

// One entry of a result table, keyed by a string.
struct Field {
    char key[32];
    int type;          // LUA_T*
    double number;
    bool boolean;
    char text[64];
};

struct ShowResult {
    int status = -1;         // 0: the action returned; else it raised
    char error[256] = {};    // the raised value as text
    int results = 0;         // how many values the action returned
    int firstType = LUA_TNONE;
    int keys = 0;            // entries of the first result, when it is a table
    int otherKeys = 0;       // of them, those whose key is no string or too long
    Field fields[16] = {};
    // The entry with this key, or null.
    const Field* Get(const char* key) const;
};

// A state for the tests: lua_open and Debug = {} (no formatter, so errors
// are the action's own messages). Closed by the destructor.
class State {
public:
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    lua_State* get() const { return L_; }
    // A full collection, then lua_getgccount.
    int CollectAndCount() const;

private:
    lua_State* L_;
};

// Glyphtrove.Show's C function called with these arguments.
ShowResult CallShow(lua_State* L, const Arg* args, int count);

// Leaves a table of count strings in the registry (count 0: removes it).
void KeepGarbage(lua_State* L, int count);

}  // namespace showtest

#endif
