// Helpers shared by the Windows tests.
#ifndef GLYPHTROVE_TEST_SUPPORT_H
#define GLYPHTROVE_TEST_SUPPORT_H

#include <windows.h>

#include <cstddef>
#include <string>

namespace testsupport {

// Path of the built Glyphtrove.lmd (from GLYPHTROVE_MODULE), as Windows sees it.
std::string ModulePath();

// Converts a Unix path (/x/y) to the Wine drive Z: form; others unchanged.
std::string WindowsPath(const std::string& path);

// The folder of the running program, with a trailing backslash.
std::string ExeFolder();

// The bytes of the file at path; throws std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The display's vertical resolution, LOGPIXELSY.
int DisplayDpi();

// Bytes in busy blocks of every heap of the process (HeapWalk over GetProcessHeaps).
size_t HeapBytesInUse();

// Bytes in busy blocks of the C run-time's heap, the one malloc serves: the
// blocks of the program, of the module and of the Lua states. Wine keeps its
// own bookkeeping in other heaps (the first run of a new thread, for one,
// adds 176 bytes to the process heap whenever it is scheduled), and the
// Windows objects it makes for a call are counted by CountResources().
size_t CrtHeapBytesInUse();

// The process's Windows resources: GDI objects (the entries in use of its
// GDI handle table), windows (top-level and child, of every thread) and
// kernel handles. Wine's GetGuiResources and GetProcessHandleCount answer 0;
// these are counted where Wine keeps them.
struct ResourceCounts {
    int gdiObjects = 0;
    int windows = 0;
    int kernelHandles = 0;
};
ResourceCounts CountResources();

// Fails the running test unless each count of CountResources sees objects of
// its kind come and go: three device contexts, windows and events made
// (after one made and given back, for what the first one makes for good,
// such as a display driver) raise it by three or more, and their release
// brings it back.
void ExpectResourceCountsMove();

// A writable buffer of exactly size bytes that ends at an inaccessible page,
// so that a write past its end faults at once.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    char* base_ = nullptr;
    size_t reserved_ = 0;
    char* data_ = nullptr;
    size_t size_ = 0;
};

// A fresh, empty folder under the Windows temp folder; removed with its
// contents by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file (relative name) with the given contents; returns its path.
    std::string WriteFile(const std::string& name, const std::string& contents) const;

private:
    std::string path_;
};

// The foreground window when it belongs to this process, else NULL: the
// owner a font dialog of this process is expected to get.
HWND ProcessForegroundWindow();

// A visible (or not), enabled (or not) top-level window of the calling
// thread, shown without activation.
HWND CreateTopWindow(const char* title, DWORD extraStyle = WS_VISIBLE);

// Dispatches the calling thread's pending messages.
void PumpMessages();

// Makes window the foreground window; false when Wine did not do it.
bool MakeForeground(HWND window);

// Replaces the import of `function` from `dll` in module `importer` (NULL: the
// exe) with `replacement`; returns the previous address, or NULL if not found.
void* PatchImport(HMODULE importer, const char* dll, const char* function, void* replacement);

}  // namespace testsupport

#endif
