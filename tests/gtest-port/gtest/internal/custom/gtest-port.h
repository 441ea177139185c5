// GoogleTest port settings for MinGW's win32 thread model, which has no
// std::mutex or std::condition_variable: GoogleTest's one use of them, the
// Notification of its thread tests, is provided here on a Win32 event.
#ifndef GLYPHTROVE_GTEST_CUSTOM_PORT_H
#define GLYPHTROVE_GTEST_CUSTOM_PORT_H

#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

}  // namespace internal
}  // namespace testing

#endif
