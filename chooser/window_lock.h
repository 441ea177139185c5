// The dialog's owner, and the disabling of the calling thread's other
// top-level windows while the dialog is open.
#ifndef GLYPHTROVE_WINDOW_LOCK_H
#define GLYPHTROVE_WINDOW_LOCK_H

#include <windows.h>

// One window that a lock disabled, in a module-wide list, newest first.
struct DisabledWindowRecord {
    DWORD ThreadId;
    HWND Window;
    DisabledWindowRecord* Previous;
    DisabledWindowRecord* Next;
};

// The head of the list (NULL when empty).
extern DisabledWindowRecord* DisabledWindowList;

// The foreground window when it belongs to this process, else NULL.
HWND FindDialogOwner();

// Non-zero: disables and records the calling thread's visible, enabled
// top-level windows other than the foreground one. 0: enables again every
// window the calling thread recorded and removes its records.
void SetThreadWindowLock(int on);

// The EnumWindows callback of lock-on; always continues the enumeration.
BOOL CALLBACK DisableThreadWindow(HWND window, LPARAM value);

// Releases every record without touching any window; run at unload.
void ReleaseDisabledWindowList();

#endif
