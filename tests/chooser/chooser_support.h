// Windows, threads and a helper process for the chooser tests, and a run of
// the chooser that keeps what its structures held while the dialog was open.
#ifndef GLYPHTROVE_CHOOSER_SUPPORT_H
#define GLYPHTROVE_CHOOSER_SUPPORT_H

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialog_driver.h"

namespace choosertest {

// A thread with a message loop of its own, on which functions can be run.
class WindowThread {
public:
    WindowThread();
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;
    // Runs fn on the thread and returns when it is done; the calling
    // thread's messages are dispatched meanwhile.
    void Run(const std::function<void()>& fn);
    HWND CreateTopWindow(const char* title, DWORD extraStyle = WS_VISIBLE);
    DWORD id() const { return id_; }

private:
    static DWORD WINAPI Main(void* self);
    HANDLE thread_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE done_ = nullptr;
    DWORD id_ = 0;
};

// Another process with one visible, enabled top-level window; it ends when
// this process does, if not before.
class HelperProcess {
public:
    HelperProcess();
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    HWND window() const { return window_; }

private:
    PROCESS_INFORMATION process_ = {};
    HWND window_ = nullptr;
};

// Windows of the calling thread, destroyed (and their messages pumped) when
// the test ends.
struct OwnWindows {
    std::vector<HWND> windows;
    HWND Add(HWND window)
    {
        windows.push_back(window);
        return window;
    }
    ~OwnWindows();
};

// The lock's records, head first, as (thread, window); fails the test when
// the Previous links do not mirror the Next links.
std::vector<std::pair<DWORD, HWND>> LockRecords();

// What one chooser run showed: the module's structures as they were while
// the dialog was open, the driver's observation, and the result.
struct ChooserRun {
    bool opened = false;
    bool confirmed = false;
    LOGFONTA font = {};
    CHOOSEFONTA request = {};
    std::vector<unsigned char> afterFont;  // the bytes that follow ChooserFont in memory
    dialogdriver::Observation seen;
    int dialogs = 0;
};

// Runs RunFontChooser(face, size, flags[, colour]) with the dialog answered
// by answer (whose whileOpen, if any, runs after the structures are read).
ChooserRun RunChooser(dialogdriver::Answer answer, const char* face, int size, DWORD flags,
                      COLORREF colour = CLR_INVALID, bool withColour = false);

// Writes Wine's per-program setting that keeps the program's windows away
// from a window manager (as scripts/wine-run sets it for the whole prefix),
// for a program started later.
void SetUnmanagedWindows(const char* programFileName);

}  // namespace choosertest

#endif
