// A Lua state as the host prepares it for the plug-in, and the script-style
// call of an action in it.
#ifndef GLYPHHOST_SCRIPT_STATE_H
#define GLYPHHOST_SCRIPT_STATE_H

#include <vector>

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
// What Lua calls back (formatter, metamethods, call preparation) is in
// host_callbacks.c.
class ScriptState {
public:
    ScriptState();
    ~ScriptState();
    ScriptState(const ScriptState&) = delete;
    ScriptState& operator=(const ScriptState&) = delete;

    lua_State* get() const { return L_; }

    // Debug = { GetSyntaxErrorString = formatter }.
    void SetFormatter(lua_CFunction formatter);
    // Debug = { GetSyntaxErrorString = value }; a Nil value leaves the field out.
    void SetDebugField(const Value& value);
    // Sets a global (e.g. "Debug" or "Glyphtrove") to any argument value.
    void SetGlobal(const char* name, const Value& value);
    // A snapshot of a global.
    Value GetGlobal(const char* name) const;

    // Calls the module's irPlg_Action_RegisterActions with this state and
    // returns its result.
    int RegisterActions(const PluginModule& module) const;

    // Calls table.field(arguments...) as a script does: looks it up through
    // the globals and calls it under lua_pcall, all results kept. The stack
    // is as it was afterwards.
    CallOutcome Call(const char* table, const char* field, const std::vector<Value>& arguments) const;
    CallOutcome CallShow(const std::vector<Value>& arguments) const
    {
        return Call("Glyphtrove", "Show", arguments);
    }

    // A full collection, then the state's memory in KB (lua_getgccount).
    int CollectAndCountKilobytes() const;

private:
    lua_State* L_;
};

// A snapshot of the value at stack index idx, with tables read to a few
// levels. Needs a few free stack slots (lua_checkstack) and makes only calls
// that cannot raise.
Value ReadStackValue(lua_State* L, int idx);

}  // namespace glyphhost

#endif
