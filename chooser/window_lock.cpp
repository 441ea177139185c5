// Owner window and thread window lock.
#include "window_lock.h"

#include <stdlib.h>

DisabledWindowRecord* DisabledWindowList;

// Gives a dialog no owner rather than one from another program.
HWND FindDialogOwner()
{
    HWND foreground = GetForegroundWindow();
    if (foreground == NULL)
        return NULL;
    // Should the window vanish between the two calls, the id is 0, which is never this process, so
    // the result is NULL.
    DWORD processId = 0;
    GetWindowThreadProcessId(foreground, &processId);
    return processId == GetCurrentProcessId() ? foreground : NULL;
}

static bool PushRecord(DWORD threadId, HWND window)
{
    DisabledWindowRecord* record = (DisabledWindowRecord*)malloc(sizeof *record);
    if (record == NULL)
        return false;
    record->ThreadId = threadId;
    record->Window = window;
    record->Previous = NULL;
    record->Next = DisabledWindowList;
    if (DisabledWindowList != NULL)
        DisabledWindowList->Previous = record;
    DisabledWindowList = record;
    return true;
}

static void UnlinkRecord(DisabledWindowRecord* record)
{
    // Without a Previous the record is the head, so the head itself moves on.
    if (record->Previous != NULL)
        record->Previous->Next = record->Next;
    else
        DisabledWindowList = record->Next;
    if (record->Next != NULL)
        record->Next->Previous = record->Previous;
    free(record);
}

BOOL CALLBACK DisableThreadWindow(HWND window, LPARAM value)
{
    (void)value;
    const DWORD thread = GetCurrentThreadId();
    // EnumWindows visits the windows of every thread, hence the thread test. Windows that are
    // disabled already get no record, so unlocking leaves them disabled, and a repeated lock-on
    // records no window twice.
    if (GetWindowThreadProcessId(window, NULL) == thread && IsWindowVisible(window) &&
        IsWindowEnabled(window) && window != GetForegroundWindow()) {
        // Recorded first, so that no window is ever disabled without a record.
        if (PushRecord(thread, window))
            EnableWindow(window, FALSE);
    }
    return TRUE;
}

// A recorded handle may since have been destroyed and given to a new window;
// only a window that still belongs to the recording thread is enabled.
static void EnableRecordedWindow(const DisabledWindowRecord* record)
{
    if (IsWindow(record->Window) &&
        GetWindowThreadProcessId(record->Window, NULL) == record->ThreadId)
        EnableWindow(record->Window, TRUE);
}

static void ReleaseThreadRecords()
{
    DisabledWindowRecord* record = DisabledWindowList;
    while (record != NULL) {
        // Read before UnlinkRecord frees the record.
        DisabledWindowRecord* next = record->Next;
        // The list is shared by all threads; records of other threads stay in place.
        if (record->ThreadId == GetCurrentThreadId()) {
            EnableRecordedWindow(record);
            UnlinkRecord(record);
        }
        record = next;
    }
}

// Calls do not nest: after two lock-ons, a single 0 releases everything the thread recorded.
void SetThreadWindowLock(int on)
{
    if (on != 0)
        EnumWindows(DisableThreadWindow, (LPARAM)on);
    else
        ReleaseThreadRecords();
}

void ReleaseDisabledWindowList()
{
    DisabledWindowRecord* record = DisabledWindowList;
    // Detached first, so the head never points at a freed record.
    DisabledWindowList = NULL;
    while (record != NULL) {
        DisabledWindowRecord* next = record->Next;
        free(record);
        record = next;
    }
}
