/*
 * Surrounds one action call with what its font dialog needs: a ScopedAnswer that answers it, a
 * timer that only takes its picture, or nothing. The constructor chooses, the dialog runs during
 * the call, and Problem() and DialogsShown() then report from whichever was set up. The object
 * must outlive the call, and its destructor ends a timer that found no dialog.
 */
#include "dialog_answer.h"

#include <windows.h>

#include "dialog_driver.h"
#include "fault_stop.h"

namespace glyphhost {

namespace {

// A picture of a dialog the user answers: a thread timer, served by the
// dialog's own message loop, looks for the thread's dialog window.
struct UserScreenshot {
    std::string path;
    UINT_PTR timer = 0;
    int shown = 0;
    std::string problem;
};
// A thread timer's callback gets no pointer of the caller's, so the picture to take is found here.
// One can be active at a time.
UserScreenshot* ActiveScreenshot;

BOOL CALLBACK FindDialog(HWND window, LPARAM found)
{
    char name[16];
    if (IsWindowVisible(window) && GetClassNameA(window, name, sizeof name) &&
        lstrcmpA(name, "#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        // Stops at the first visible window of class "#32770", the system's dialog class.
        return FALSE;
    }
    return TRUE;
}

void CALLBACK ScreenshotTimer(HWND, UINT, UINT_PTR, DWORD)
{
    dialogdriver::TimerCallbackScope faultsEndTheProgram;
    UserScreenshot* shot = ActiveScreenshot;
    if (shot == nullptr || shot->shown > 0)
        return;
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr)
        return;
    // Marked as done and the timer stopped before saving, so that a tick arriving meanwhile
    // returns early and one picture is tried, even if it fails.
    shot->shown = 1;
    KillTimer(nullptr, shot->timer);
    std::string reason;
    if (!dialogdriver::SaveWindowPng(dialog, shot->path, &reason))
        shot->problem = "could not save " + shot->path + ": " + reason;
}

}  // namespace

struct DialogAnswering::Impl {
    std::unique_ptr<dialogdriver::ScopedAnswer> driver;
    UserScreenshot user;
};

DialogAnswering::DialogAnswering(const dialogdriver::Answer* answer, const std::string& screenshot)
    : impl_(new Impl)
{
    if (answer != nullptr) {
        dialogdriver::Answer a = *answer;
        a.screenshotPath = screenshot;
        impl_->driver.reset(new dialogdriver::ScopedAnswer(a));
    } else if (!screenshot.empty()) {
        impl_->user.path = screenshot;
        ActiveScreenshot = &impl_->user;
        // With no window given, the system picks the timer's identifier, which KillTimer needs
        // later. The dialog is looked for every 200 ms.
        impl_->user.timer = SetTimer(nullptr, 0, 200, ScreenshotTimer);
    }
}

DialogAnswering::~DialogAnswering()
{
    if (impl_->user.timer != 0 && impl_->user.shown == 0)
        KillTimer(nullptr, impl_->user.timer);
    // The pointer leads into impl_, which is freed right after this body.
    if (ActiveScreenshot == &impl_->user)
        ActiveScreenshot = nullptr;
}

std::string DialogAnswering::Problem() const
{
    if (impl_->driver)
        return impl_->driver->dialogsAnswered() > 0 ? impl_->driver->observed().error : std::string();
    return impl_->user.problem;
}

int DialogAnswering::DialogsShown() const
{
    if (impl_->driver)
        return impl_->driver->dialogsAnswered();
    return impl_->user.shown;
}

}  // namespace glyphhost
