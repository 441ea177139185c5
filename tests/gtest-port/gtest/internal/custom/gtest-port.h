// GoogleTest port settings for the test programs, which run under Wine.
//
// GoogleTest is built without its thread support, so that a test program
// never has a thread of GoogleTest's own. On Windows that support keeps a
// value per thread through a "watcher" thread, which it starts, and does not
// wait for, the first time a thread reports a result or a trace (a SUCCEED,
// a failure, a SCOPED_TRACE): in a program whose tests are quick, that is a
// few milliseconds before the program ends. Wine 8 cannot end a process
// while one of its threads is still starting: the wineserver ends each
// other thread with SIGQUIT, and a thread that has not yet recorded its
// Unix thread register (%gs) faults in Wine's handler of that signal, and
// the kernel ends the whole process by SIGSEGV, after the program's own code
// ran to its end: a one-test program crashed so about once in forty runs at
// load 30, and on two processors real tests failed by it. With the thread
// support off, GoogleTest keeps one value for all threads and takes no
// locks: a test may still make assertions on a thread of its own, but not
// on two threads at the same time.
#ifndef GLYPHTROVE_GTEST_CUSTOM_PORT_H
#define GLYPHTROVE_GTEST_CUSTOM_PORT_H

#include <windows.h>

#define GTEST_IS_THREADSAFE 0

namespace testing {
namespace internal {

// The owner of a kernel handle that GoogleTest's Windows death tests use,
// and that it declares only with its thread support: closed when it goes
// or is replaced.
class AutoHandle {
public:
    typedef void* Handle;
    AutoHandle() : handle_(INVALID_HANDLE_VALUE) {}
    explicit AutoHandle(Handle handle) : handle_(handle) {}
    ~AutoHandle() { Reset(); }
    AutoHandle(const AutoHandle&) = delete;
    AutoHandle& operator=(const AutoHandle&) = delete;
    Handle Get() const { return handle_; }
    void Reset() { Reset(INVALID_HANDLE_VALUE); }
    void Reset(Handle handle)
    {
        if (handle_ != handle && handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = handle;
    }

private:
    Handle handle_;
};

}  // namespace internal
}  // namespace testing

#endif
