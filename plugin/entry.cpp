// The module's entry point, what the plug-in prepares at load and releases
// at unload, and the registration export through which a host hands over
// each of its Lua states.
#include <windows.h>
#include <commctrl.h>

#include "error_report.h"
#include "exports.h"
#include "registration.h"
// ShowDialog is exported as script/ defines it. Both declarations are seen
// here, so the compiler checks that they agree.
#include "show_action.h"
#include "window_lock.h"

// Everything else the plug-in keeps is constant text or zero-initialised
// static storage, so attaching allocates nothing.
static void AttachPlugin()
{
    // The font dialog may draw with the common controls, which a host need
    // not have loaded. InitCommonControls has them registered in the
    // process (and makes comctl32.dll an import of the module, mapped with
    // it), once at load, so that no dialog run has to see to it.
    InitCommonControls();
    InitErrorText();
}

// Calls neither Lua nor the host and changes no window: windows a lock still
// lists stay as they are, only the records go.
static void DetachPlugin()
{
    ReleaseDisabledWindowList();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        AttachPlugin();
    else if (reason == DLL_PROCESS_DETACH)
        DetachPlugin();
    return TRUE;
}

int __cdecl irPlg_Action_RegisterActions(lua_State* L)
{
    RegisterScriptTable(L);
    return 1;
}
