// A Lua state as the host prepares it for the plug-in, and the script-style
// call of an action in it.
#ifndef GLYPHHOST_SCRIPT_STATE_H
#define GLYPHHOST_SCRIPT_STATE_H

#include <vector>

#include "build_info.h"
#include "host_callbacks.h"
#include "lua_c_api.h"
#include "lua_value.h"

namespace glyphhost {

class PluginModule;

// How an action call ended.
struct CallOutcome {
    enum class Status {
        Returned,      // results holds what the action returned
        Raised,        // error holds the value the action raised
        LookupFailed,  // looking up the action raised error (e.g. indexing a nil global)
    };
    Status status = Status::Returned;
    std::vector<Value> results;
    Value error;
};

// Owns a state opened with lua_open and prepared as the host does it: a
// panic handler (HostPanic) and the global table Debug with the host's
// GetSyntaxErrorString (HostFormatSyntaxError).
//
// Everything here runs at the state's top level, outside any protected call:
// an error raised there would not long-jump but end in the panic handler.
// What Lua calls back (formatter, call preparation) is in host_callbacks.c.
class ScriptState {
public:
    ScriptState();
    ~ScriptState();
    ScriptState(const ScriptState&) = delete;
    ScriptState& operator=(const ScriptState&) = delete;

    lua_State* get() const { return L_; }

    // Debug = { GetSyntaxErrorString = formatter }.
    void SetFormatter(lua_CFunction formatter);

    // Calls the module's irPlg_Action_RegisterActions with this state and
    // returns its result.
    int RegisterActions(const PluginModule& module) const;

    // Calls table.field(arguments...) as a script does: looks it up through
    // the globals and calls it under lua_pcall, all results kept. The stack
    // is as it was afterwards. Values of other types than nil, boolean,
    // number, string and the empty table cannot be passed
    // (std::invalid_argument).
    CallOutcome Call(const char* table, const char* field, const std::vector<Value>& arguments) const;
    CallOutcome CallShow(const std::vector<Value>& arguments) const
    {
        return Call(GLYPHTROVE_SCRIPT_TABLE, "Show", arguments);
    }
    // The same with count arguments in a form of the caller's own, which
    // push puts on the stack one by one inside the protected preparation.
    CallOutcome Call(const char* table, const char* field, HostPushArgumentAt push, const void* arguments,
                     int count) const;

private:
    lua_State* L_;
};

// A snapshot of the value at stack index idx, with tables read to a few
// levels. Needs a few free stack slots (lua_checkstack) and makes only calls
// that cannot raise.
Value ReadStackValue(lua_State* L, int idx);

}  // namespace glyphhost

#endif
