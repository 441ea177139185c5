/*
 * Runs the action in protected mode and copies what it leaves on the Lua stack into fixed-size
 * structures, which can be read after the stack is cleared. CallShow passes a ShowCall through
 * lua_cpcall to ProtectedShow, which pushes the arguments, calls ShowDialog and writes the results
 * through the out pointer. When an error cuts that short, CallShow takes the message from the
 * stack instead.
 */
#include "lua_call.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "show_action.h"

namespace showtest {

namespace {

void CopyText(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text != nullptr ? text : "(no text)");
}

// lua_cpcall hands its function a single pointer, so the arguments and the place for the results
// travel together; both belong to the caller.
struct ShowCall {
    const Arg* args;
    int count;
    ShowResult* out;
};

void PushArg(lua_State* L, const Arg& arg)
{
    switch (arg.type) {
    case Arg::Nil: lua_pushnil(L); break;
    case Arg::Number: lua_pushnumber(L, arg.number); break;
    case Arg::String: lua_pushstring(L, arg.text); break;
    case Arg::Table: lua_newtable(L); break;
    case Arg::Boolean: lua_pushboolean(L, arg.boolean ? 1 : 0); break;
    }
}

// Reads the table at idx with lua_next into out.
void ReadTable(lua_State* L, int idx, ShowResult& out)
{
    // A nil key starts the traversal. idx must be absolute, because these pushes would shift what
    // a negative index refers to.
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
        out.keys++;
        // The type is tested first because lua_tostring would turn a number key into a string in
        // place and confuse the next lua_next.
        if (lua_type(L, -2) != LUA_TSTRING || lua_strlen(L, -2) >= sizeof out.fields[0].key ||
            out.keys > static_cast<int>(sizeof out.fields / sizeof out.fields[0])) {
            out.otherKeys++;
        } else {
            // keys already counts this entry, so the stored fields stay dense: the third entry
            // after one skipped goes to 3 - 1 - 1 = 1.
            Field& field = out.fields[out.keys - 1 - out.otherKeys];
            CopyText(field.key, sizeof field.key, lua_tostring(L, -2));
            field.type = lua_type(L, -1);
            if (field.type == LUA_TNUMBER)
                field.number = lua_tonumber(L, -1);
            else if (field.type == LUA_TBOOLEAN)
                field.boolean = lua_toboolean(L, -1) != 0;
            else if (field.type == LUA_TSTRING)
                CopyText(field.text, sizeof field.text, lua_tostring(L, -1));
        }
        lua_pop(L, 1);
    }
}

int ProtectedShow(lua_State* L)
{
    const ShowCall* call = static_cast<const ShowCall*>(lua_touserdata(L, 1));
    // Drops the ShowCall pointer, so that lua_gettop later counts the action's results alone and
    // the first is at index 1.
    lua_settop(L, 0);
    lua_pushcfunction(L, ShowDialog);
    for (int i = 0; i < call->count; i++)
        PushArg(L, call->args[i]);
    lua_call(L, call->count, LUA_MULTRET);
    ShowResult& out = *call->out;
    out.results = lua_gettop(L);
    if (out.results > 0) {
        out.firstType = lua_type(L, 1);
        if (out.firstType == LUA_TTABLE)
            ReadTable(L, 1, out);
    }
    return 0;
}

int ProtectedSetUp(lua_State* L)
{
    lua_pushstring(L, "Debug");
    lua_newtable(L);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

int ProtectedKeepGarbage(lua_State* L)
{
    const int count = *static_cast<const int*>(lua_touserdata(L, 1));
    lua_pushstring(L, "glyphtrove test garbage");
    if (count == 0) {
        lua_pushnil(L);
    } else {
        lua_newtable(L);
        char text[32];
        for (int i = 1; i <= count; i++) {
            std::snprintf(text, sizeof text, "garbage string %d", i);
            lua_pushstring(L, text);
            lua_rawseti(L, -2, i);
        }
    }
    lua_settable(L, LUA_REGISTRYINDEX);
    return 0;
}

}  // namespace

const Field* ShowResult::Get(const char* key) const
{
    for (int i = 0; i < keys - otherKeys; i++)
        if (std::strcmp(fields[i].key, key) == 0)
            return &fields[i];
    return nullptr;
}

State::State() : L_(lua_open())
{
    lua_cpcall(L_, ProtectedSetUp, nullptr);
    lua_settop(L_, 0);
}

State::~State()
{
    lua_close(L_);
}

int State::CollectAndCount() const
{
    // A collection shrinks the string table by half at most: collect until
    // the count stops falling.
    int count = INT_MAX;
    for (int i = 0; i < 16; i++) {
        // A threshold of 0 is below the memory in use, so Lua collects at once. With counts of 40,
        // 30 and 30 the third round ends the loop.
        lua_setgcthreshold(L_, 0);
        const int now = lua_getgccount(L_);
        if (now >= count)
            break;
        count = now;
    }
    return count;
}

ShowResult CallShow(lua_State* L, const Arg* args, int count)
{
    ShowResult out;
    ShowCall call = {args, count, &out};
    const int top = lua_gettop(L);
    out.status = lua_cpcall(L, ProtectedShow, &call);
    if (out.status != 0) {
        // The error value is on the stack; a string or number converts without raising.
        const int type = lua_type(L, -1);
        CopyText(out.error, sizeof out.error,
                 type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, -1) : "(not a string)");
    }
    // On failure lua_cpcall leaves the error value on the stack; this removes it once it is
    // copied.
    lua_settop(L, top);
    return out;
}

void KeepGarbage(lua_State* L, int count)
{
    lua_cpcall(L, ProtectedKeepGarbage, &count);
}

}  // namespace showtest
