/*
 * Ends the program with one line on stderr when a processor fault or system error strikes inside a
 * timer callback, where Windows may otherwise swallow the exception and let the program run on.
 * Each TimerCallbackScope raises a per-thread depth for its lifetime, and the first one also
 * installs a process-wide vectored handler. That handler sees exceptions on every thread, but acts
 * only where the depth is above zero and the code counts as a fault; the rest go on to the usual
 * handlers.
 */
#include "fault_stop.h"

#include <windows.h>

#include <cstdio>

namespace dialogdriver {

namespace {

// How many TimerCallbackScopes are open on the thread.
DWORD DepthSlot = TlsAlloc();  // NOLINT(cert-err58-cpp): a C function of the system throws nothing
// Non-null once the handler is installed, which keeps later scopes from adding it again.
PVOID Handler = nullptr;

const char* FaultName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "datatype misalignment";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    default: return "fault";
    }
}

// A processor fault or a system error raised as an exception; not a
// notification (debug output, thread names) nor a program's own exception
// (the customer bit).
bool IsFault(DWORD code)
{
    // 0xC0000005 (access violation) has top digit C and matches; 0xE06D7363, a Visual C++ throw,
    // has the customer bit set, giving E, and does not. Misalignment and breakpoint are 0x8000000x
    // codes, so they are named singly.
    return (code & 0xF0000000u) == 0xC0000000u || code == EXCEPTION_DATATYPE_MISALIGNMENT ||
           code == EXCEPTION_BREAKPOINT;
}

// " (MODULE+0xOFFSET)" for an address inside a loaded module, else "".
void DescribeAddress(const void* address, char* out, int size)
{
    out[0] = '\0';
    HMODULE module = nullptr;
    char path[MAX_PATH];
    // The reference count is left alone, so no FreeLibrary is owed.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module) ||
        GetModuleFileNameA(module, path, sizeof path) == 0)
        return;
    // A module handle is its load address: with base 0x10000000, address 0x10001234 prints as
    // +0x1234.
    const char* name = path;
    for (const char* p = path; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    (void)std::snprintf(out, size, " (%s+0x%lX)", name,
                        static_cast<unsigned long>(static_cast<const char*>(address) -
                                                   reinterpret_cast<const char*>(module)));
}

LONG CALLBACK StopOnFault(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (TlsGetValue(DepthSlot) == nullptr || !IsFault(record->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    char access[48] = "";
    if ((record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record->NumberParameters >= 2) {
        // Windows passes 0 for a read, 1 for a write and 8 for an execution fault, then the
        // address that was touched.
        const ULONG_PTR kind = record->ExceptionInformation[0];
        (void)std::snprintf(access, sizeof access, " %s 0x%08lX",
                            kind == 0 ? "reading" : kind == 8 ? "executing" : "writing",
                            static_cast<unsigned long>(record->ExceptionInformation[1]));
    }
    char where[MAX_PATH + 32];
    DescribeAddress(record->ExceptionAddress, where, sizeof where);
    // The text around where stays under 160 characters, so the line is not cut.
    char line[sizeof where + 160];
    const int length = std::snprintf(line, sizeof line,
                                     "fault stop: %s (0x%08lX)%s at 0x%08lX%s in a timer callback; the program ends\n",
                                     FaultName(record->ExceptionCode),
                                     static_cast<unsigned long>(record->ExceptionCode), access,
                                     static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(record->ExceptionAddress)),
                                     where);
    DWORD written = 0;
    // Written straight to the handle, so no stream buffer needs flushing before the process ends.
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, length > 0 ? static_cast<DWORD>(length) : 0, &written, nullptr);
    // No destructors or exit handlers run; the exception code becomes the exit status.
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

TimerCallbackScope::TimerCallbackScope()
{
    if (Handler == nullptr)
        Handler = AddVectoredExceptionHandler(1, StopOnFault);
    // The slot holds a count, not a pointer, and starts at zero. A callback run from within
    // another takes it from 1 to 2 and back, so the outer one stays covered.
    TlsSetValue(DepthSlot, reinterpret_cast<void*>(reinterpret_cast<UINT_PTR>(TlsGetValue(DepthSlot)) + 1));
}

TimerCallbackScope::~TimerCallbackScope()
{
    TlsSetValue(DepthSlot, reinterpret_cast<void*>(reinterpret_cast<UINT_PTR>(TlsGetValue(DepthSlot)) - 1));
}

}  // namespace dialogdriver
