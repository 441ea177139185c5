/*
 * Drives a Lua state from C++: opens it, installs the host's hooks, runs actions in it and copies
 * what they leave behind into Value objects. A call turns its arguments into HostArgument records,
 * lets HostPrepareCall put the action and arguments on the stack under one lua_pcall, then runs
 * the action under a second. Results and errors are copied by Snapshot before the stack is cut
 * back to its starting height, so a CallOutcome holds copies of strings and tables, though its
 * pointers still refer to objects of the state.
 */
#include "script_state.h"

#include <stdexcept>

#include "host_callbacks.h"
#include "plugin_module.h"

namespace glyphhost {

namespace {

// Tables at depths 0 to 3 have their entries read; one at depth 4 is only marked truncated. Four
// open key and value pairs plus a metatable briefly pushed take 9 slots of the 12 reserved.
constexpr int SnapshotDepth = 4;
// Two slots (key and value) for each level of a table snapshot, and spares.
constexpr int SnapshotSlots = 2 * SnapshotDepth + 4;

HostArgument ToHostArgument(const Value& value)
{
    HostArgument argument = {};
    switch (value.type) {
    case Value::Type::Nil: argument.type = HostArgNil; break;
    case Value::Type::Boolean:
        argument.type = HostArgBoolean;
        argument.boolean = value.boolean ? 1 : 0;
        break;
    case Value::Type::Number:
        argument.type = HostArgNumber;
        argument.number = value.number;
        break;
    case Value::Type::String:
        argument.type = HostArgString;
        // Borrowed, not copied: the Value must outlive the HostArgument. The length travels along,
        // so embedded zeros survive.
        argument.string = value.string.data();
        argument.length = value.string.size();
        break;
    case Value::Type::Table:
        argument.type = HostArgEmptyTable;
        break;
    case Value::Type::Function:
    case Value::Type::LightUserdata:
    case Value::Type::Userdata:
    case Value::Type::Thread:
        throw std::invalid_argument("only nil, booleans, numbers, strings and {} can be passed");
    }
    return argument;
}

int AbsoluteIndex(lua_State* L, int idx)
{
    // Snapshot pushes values, which would shift a relative index: with 5 values, -1 becomes 5 and
    // stays right. Pseudo-indices pass unchanged.
    return (idx < 0 && idx > LUA_REGISTRYINDEX) ? lua_gettop(L) + idx + 1 : idx;
}

// Reads the value at absolute index idx into out. Calls only functions that
// cannot raise: lua_type, lua_to* on values of their own type, lua_strlen,
// lua_getmetatable, lua_next on the keys it handed out, lua_pushnil, lua_settop.
void Snapshot(lua_State* L, int idx, int depth, const void** path, Value& out)
{
    // Dispatching on the type first keeps lua_tostring away from numbers, which it would convert
    // in place, upsetting lua_next when the number is a key.
    switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN:
        out.type = Value::Type::Boolean;
        out.boolean = lua_toboolean(L, idx) != 0;
        return;
    case LUA_TNUMBER:
        out.type = Value::Type::Number;
        out.number = lua_tonumber(L, idx);
        return;
    case LUA_TSTRING:
        out.type = Value::Type::String;
        out.string.assign(lua_tostring(L, idx), lua_strlen(L, idx));
        return;
    case LUA_TFUNCTION:
        out.type = Value::Type::Function;
        out.cfunction = lua_tocfunction(L, idx);
        out.pointer = lua_topointer(L, idx);
        return;
    case LUA_TLIGHTUSERDATA:
        out.type = Value::Type::LightUserdata;
        out.pointer = lua_touserdata(L, idx);
        return;
    case LUA_TUSERDATA:
        out.type = Value::Type::Userdata;
        out.pointer = lua_topointer(L, idx);
        break;
    case LUA_TTHREAD:
        out.type = Value::Type::Thread;
        out.pointer = lua_topointer(L, idx);
        return;
    case LUA_TTABLE:
        out.type = Value::Type::Table;
        out.pointer = lua_topointer(L, idx);
        break;
    default:
        out.type = Value::Type::Nil;
        return;
    }
    if (lua_getmetatable(L, idx)) {
        out.hasMetatable = true;
        lua_settop(L, -2);
    }
    if (out.type != Value::Type::Table)
        return;
    // Only the enclosing tables are compared, so a table that contains itself is cut off, while
    // one reached twice side by side is read twice.
    for (int i = 0; i < depth; i++)
        if (path[i] == out.pointer)
            out.truncated = true;
    if (depth >= SnapshotDepth || out.truncated) {
        out.truncated = true;
        return;
    }
    path[depth] = out.pointer;
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
        // With the table at 3 as top, the key lands at 4 and the value at 5. Cutting back to 4
        // leaves the key, which lua_next needs to go on; its last call pops it.
        const int top = lua_gettop(L);
        out.entries.emplace_back();
        Snapshot(L, top - 1, depth + 1, path, out.entries.back().first);
        Snapshot(L, top, depth + 1, path, out.entries.back().second);
        lua_settop(L, top - 1);
    }
}

}  // namespace

Value ReadStackValue(lua_State* L, int idx)
{
    idx = AbsoluteIndex(L, idx);
    // Reserved before any value exists; the reads themselves cannot raise.
    if (!lua_checkstack(L, SnapshotSlots))
        throw std::runtime_error("no room on the Lua stack to read a value");
    const void* path[SnapshotDepth + 1] = {};
    Value value;
    Snapshot(L, idx, 0, path, value);
    return value;
}

ScriptState::ScriptState() : L_(lua_open())
{
    if (L_ == nullptr)
        throw std::runtime_error("lua_open failed");
    lua_atpanic(L_, HostPanic);
    SetFormatter(HostFormatSyntaxError);
}

ScriptState::~ScriptState()
{
    lua_close(L_);
}

void ScriptState::SetFormatter(lua_CFunction formatter)
{
    lua_pushstring(L_, "Debug");
    lua_newtable(L_);
    lua_pushstring(L_, "GetSyntaxErrorString");
    lua_pushcclosure(L_, formatter, 0);
    // At -3 lies the new table, under the key and the closure. Each call replaces the whole Debug
    // table.
    lua_settable(L_, -3);
    lua_settable(L_, LUA_GLOBALSINDEX);
}

int ScriptState::RegisterActions(const PluginModule& module) const
{
    return module.exports().irPlg_Action_RegisterActions(L_);
}

CallOutcome ScriptState::Call(const char* table, const char* field,
                              const std::vector<Value>& arguments) const
{
    std::vector<HostArgument> converted;
    converted.reserve(arguments.size());
    // Conversion precedes any push, so a rejected argument leaves the Lua stack untouched.
    for (const Value& argument : arguments)
        converted.push_back(ToHostArgument(argument));
    return Call(table, field, HostPushArgumentOfArray, converted.data(), static_cast<int>(converted.size()));
}

CallOutcome ScriptState::Call(const char* table, const char* field, HostPushArgumentAt push,
                              const void* arguments, int count) const
{
    HostCallPlan plan = {table, field, arguments, count, push};
    CallOutcome outcome;
    const int base = lua_gettop(L_);
    // The lookup and the pushing of the arguments run protected, in
    // HostPrepareCall, which leaves the action and its arguments on the stack.
    lua_pushcclosure(L_, HostPrepareCall, 0);
    lua_pushlightuserdata(L_, &plan);
    if (lua_pcall(L_, 1, LUA_MULTRET, 0) != 0) {
        outcome.status = CallOutcome::Status::LookupFailed;
        outcome.error = ReadStackValue(L_, -1);
        lua_settop(L_, base);
        return outcome;
    }
    // Counted from the stack: base 2 and a top of 6 mean the action and 3 arguments.
    const int called = lua_gettop(L_) - base - 1;
    if (lua_pcall(L_, called, LUA_MULTRET, 0) != 0) {
        outcome.status = CallOutcome::Status::Raised;
        // Copied before lua_settop drops the error value from the stack.
        outcome.error = ReadStackValue(L_, -1);
        lua_settop(L_, base);
        return outcome;
    }
    // ReadStackValue leaves the top where it was, so the bound holds; no results give an empty
    // vector.
    for (int i = base + 1; i <= lua_gettop(L_); i++)
        outcome.results.push_back(ReadStackValue(L_, i));
    lua_settop(L_, base);
    return outcome;
}

}  // namespace glyphhost
