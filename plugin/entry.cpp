// The module's entry point: what the plug-in prepares at load and releases at unload.
#include <windows.h>
#include <commctrl.h>

#include "error_report.h"
#include "window_lock.h"

// Everything else the plug-in keeps is constant text or zero-initialised
// static storage, so attaching allocates nothing.
static void AttachPlugin()
{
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
