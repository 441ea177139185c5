#include "chooser_support.h"

#include <imm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "font_chooser.h"
#include "test_support.h"
#include "window_lock.h"

namespace choosertest {

namespace {

const UINT RunMessage = WM_APP + 1;

}  // namespace

// Returns only once the new thread has its message queue, because a message posted to a thread
// without one is lost.
WindowThread::WindowThread()
{
    ready_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Main, this, 0, &id_);
    WaitForSingleObject(ready_, INFINITE);
}

// WM_QUIT makes GetMessageA return 0, which ends the loop in Main. The events are closed after the
// wait because the thread still uses them.
WindowThread::~WindowThread()
{
    PostThreadMessageA(id_, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, 10000);
    CloseHandle(thread_);
    CloseHandle(ready_);
    CloseHandle(done_);
}

DWORD WINAPI WindowThread::Main(void* self)
{
    auto* thread = static_cast<WindowThread*>(self);
    // No input method for this thread. Wine's keeps one list of the
    // process's input contexts on the process heap and changes it without a
    // lock: a context of this thread taken or given back (its window's first
    // activation, the thread's end) while the test's thread is in the input
    // method too corrupts that heap. The code under test has no input method
    // code, so the test's thread keeps the only one.
    ImmDisableIME(0);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
    SetEvent(thread->ready_);
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == RunMessage) {
            (*reinterpret_cast<const std::function<void()>*>(msg.lParam))();
            SetEvent(thread->done_);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

// Only the address of fn is posted, which works because Run does not return before done_ is
// signalled. Messages are pumped during the wait, so that fn can send messages to the calling
// thread's windows without both threads waiting on each other.
void WindowThread::Run(const std::function<void()>& fn)
{
    PostThreadMessageA(id_, RunMessage, 0, reinterpret_cast<LPARAM>(&fn));
    while (MsgWaitForMultipleObjects(1, &done_, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        testsupport::PumpMessages();
}

HWND WindowThread::CreateTopWindow(const char* title, DWORD extraStyle)
{
    HWND window = nullptr;
    Run([&] { window = testsupport::CreateTopWindow(title, extraStyle); });
    EXPECT_EQ(ImmGetDefaultIMEWnd(window), nullptr) << "the window thread has an input method window";
    return window;
}

// Under Wine, this per-program setting keeps the program's windows out of the window manager's
// hands. The size of 2 counts the terminating NUL.
void SetUnmanagedWindows(const char* programFileName)
{
    const std::string key = std::string("Software\\Wine\\AppDefaults\\") + programFileName + "\\X11 Driver";
    HKEY handle;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(handle, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
        RegCloseKey(handle);
    }
}

HelperProcess::HelperProcess()
{
    const std::string program = testsupport::ExeFolder() + "chooser_window_helper.exe";
    SetUnmanagedWindows("chooser_window_helper.exe");

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The helper ends with this process, whether the test closes its window or not.
    std::string commandLine = "\"" + program + "\" " + std::to_string(GetCurrentProcessId());
    const BOOL started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process_);
    CloseHandle(writeEnd);
    if (started) {
        char line[32] = {};
        DWORD got = 0, total = 0;
        while (total < sizeof line - 1 && ReadFile(readEnd, line + total, 1, &got, nullptr) && got == 1 &&
               line[total] != '\n')
            total++;
        window_ = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(line, nullptr, 16)));
    }
    CloseHandle(readEnd);
}

// The helper is asked to close its window first and is terminated only if it has not ended within
// ten seconds.
HelperProcess::~HelperProcess()
{
    if (process_.hProcess == nullptr)
        return;
    if (window_ != nullptr)
        PostMessageA(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

OwnWindows::~OwnWindows()
{
    for (HWND window : windows)
        DestroyWindow(window);
    testsupport::PumpMessages();
}

std::vector<std::pair<DWORD, HWND>> LockRecords()
{
    std::vector<std::pair<DWORD, HWND>> records;
    // The first record must have a null Previous. A wrong link fails the test, but the walk goes
    // on along Next.
    const DisabledWindowRecord* previous = nullptr;
    for (const DisabledWindowRecord* record = DisabledWindowList; record != nullptr; record = record->Next) {
        EXPECT_EQ(record->Previous, previous) << "broken Previous link at record " << records.size();
        records.emplace_back(record->ThreadId, record->Window);
        previous = record;
    }
    return records;
}

ChooserRun RunChooser(dialogdriver::Answer answer, const char* face, int size, DWORD flags, COLORREF colour,
                      bool withColour)
{
    ChooserRun run;
    // The test's own callback is taken out before its slot is reused. It runs after the snapshot,
    // so nothing it does shows in the copied state.
    auto then = std::move(answer.whileOpen);
    answer.whileOpen = [&run, then](HWND dialog) {
        run.font = ChooserFont;
        run.request = ChooserRequest;
        // As much of what follows the structure as is readable, up to 32
        // bytes. They belong to no object that a pointer from ChooserFont may
        // reach, so they are read as the process's memory (ReadProcessMemory),
        // not through such a pointer.
        const unsigned char* after = reinterpret_cast<const unsigned char*>(&ChooserFont + 1);
        MEMORY_BASIC_INFORMATION region;
        SIZE_T readable = 0;
        if (VirtualQuery(after, &region, sizeof region) == sizeof region && region.State == MEM_COMMIT) {
            // The region's end limits the read: 20 bytes left give 20, 4096 give 32.
            const uintptr_t end = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
            const uintptr_t left = end - reinterpret_cast<uintptr_t>(after);
            readable = left < 32 ? left : 32;
        }
        unsigned char bytes[32];
        SIZE_T read = 0;
        if (readable > 0 && ReadProcessMemory(GetCurrentProcess(), after, bytes, readable, &read))
            run.afterFont.assign(bytes, bytes + read);
        if (then)
            then(dialog);
    };
    // The driver has to be in place before the chooser opens its dialog, and it must outlive the
    // run so that its observations can be read.
    dialogdriver::ScopedAnswer driver(answer);
    run.confirmed = withColour ? RunFontChooser(face, size, flags, colour) : RunFontChooser(face, size, flags);
    run.seen = driver.observed();
    run.opened = run.seen.opened;
    run.dialogs = driver.dialogsAnswered();
    return run;
}

}  // namespace choosertest
