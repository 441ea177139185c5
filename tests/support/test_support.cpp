/*
 * Gives the Windows tests their shared tools: paths and files, counts of heap bytes and of system
 * objects, a buffer that faults on overrun, temporary folders and test windows. The counters are
 * snapshots, so a test takes one before and one after the code in question and compares them;
 * ExpectResourceCountsMove checks that the object counts react at all. A file, folder or buffer
 * that cannot be had is reported by std::runtime_error, while the window helpers answer through
 * their return values. Between calls the code keeps only the registered window class, the next
 * window's offset and the temporary folder counter.
 */
#include "test_support.h"

#include "import_patch.h"

#include <gtest/gtest.h>

#include <winternl.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace testsupport {

std::string WindowsPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return path;
    // For example, /tmp/a.txt becomes Z:\tmp\a.txt.
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    return windows;
}

std::string ExeFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit makes GetModuleFileNameA return the buffer size, which is treated
    // as no path. The folder is then empty as well: find_last_of gives npos, and npos + 1 wraps to
    // 0.
    std::string folder(path, length < MAX_PATH ? length : 0);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string ReadFileBytes(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char chunk[65536];
    size_t read;
    while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, read);
    std::fclose(file);
    return bytes;
}

int DisplayDpi()
{
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const int dpi = GetDeviceCaps(display, LOGPIXELSY);
    DeleteDC(display);
    return dpi;
}

std::string ModulePath()
{
    const char* path = std::getenv("GLYPHTROVE_MODULE");
    if (path == nullptr || *path == '\0')
        throw std::runtime_error("GLYPHTROVE_MODULE is not set");
    return WindowsPath(path);
}

size_t HeapBytesInUse()
{
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    if (count > 256)
        count = 256;
    size_t total = 0;
    for (DWORD i = 0; i < count; i++) {
        // The lock keeps other threads from changing the heap between two steps of the walk. The
        // loop itself must not allocate, or it would alter what it counts.
        HeapLock(heaps[i]);
        // A zeroed entry starts the walk at the heap's first block; each HeapWalk call then goes
        // on from what the last one left in it.
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

size_t CrtHeapBytesInUse()
{
    const HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    size_t total = 0;
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            total += entry.cbData;
    HeapUnlock(heap);
    return total;
}

namespace {

// The GDI handle table, where the process environment block keeps it
// (GdiSharedHandleTable, at 0x94 in a 32-bit PEB); Wine's entries are 24
// bytes, with the object's type at byte 14 (0: a free entry).
// GCC 12 takes NtCurrentTeb's read at offset 0 of the FS segment for a read
// of address 0 once it is inlined here, and warns of an array bound.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
const TEB* CurrentTeb() { return NtCurrentTeb(); }
#pragma GCC diagnostic pop

int GdiObjectsInUse()
{
    const auto* peb = reinterpret_cast<const unsigned char*>(CurrentTeb()->ProcessEnvironmentBlock);
    const unsigned char* table = *reinterpret_cast<const unsigned char* const*>(peb + 0x94);
    MEMORY_BASIC_INFORMATION region;
    if (table == nullptr || VirtualQuery(table, &region, sizeof region) == 0)
        return -1;
    const size_t EntrySize = 24, TypeOffset = 14;
    // The table is taken to run to the end of its memory region. A region of 0x60000 bytes with
    // the table at its start gives 393216 / 24 = 16384 entries; a partial entry at the end is
    // dropped by the division, so the type byte read below stays inside the region.
    const size_t entries = (static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize - table) / EntrySize;
    int inUse = 0;
    for (size_t i = 0; i < entries; i++)
        if (table[i * EntrySize + TypeOffset] != 0)
            inUse++;
    return inUse;
}

BOOL CALLBACK CountChildWindow(HWND, LPARAM count)
{
    // EnumChildWindows descends into children of children by itself, so this callback needs no
    // recursion.
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK CountProcessWindow(HWND window, LPARAM count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // EnumWindows visits the top-level windows of other processes too, so they are filtered by
    // owner. The same counter is handed on for the children.
    if (process == GetCurrentProcessId()) {
        ++*reinterpret_cast<int*>(count);
        EnumChildWindows(window, CountChildWindow, count);
    }
    return TRUE;
}

// NtQuerySystemInformation's SystemHandleInformation: every handle of every
// process, each with its owner's identifier.
int KernelHandlesOfProcess()
{
    // Mirrors the record the system writes, 16 bytes in a 32-bit build. The counting loop steps by
    // this size, so the fields it does not read must stay.
    struct Entry {
        ULONG processId;
        UCHAR objectType, flags;
        USHORT handle;
        void* object;
        ACCESS_MASK access;
    };
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    const ULONG SystemHandleInformation = 16;
    const LONG InfoLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<char> buffer(1 << 16);
    LONG status;
    ULONG length = 0;
    // The size needed changes as handles come and go in the whole system, so the buffer doubles
    // from 64 KB until the call accepts it.
    while ((status = query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length)) ==
           InfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        return -1;
    const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
    // The entries follow directly after the 4-byte count.
    const Entry* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG));
    int own = 0;
    for (ULONG i = 0; i < count; i++)
        if (entries[i].processId == GetCurrentProcessId())
            own++;
    return own;
}

}  // namespace

ResourceCounts CountResources()
{
    ResourceCounts counts;
    counts.gdiObjects = GdiObjectsInUse();
    // The count starts at 0 by its initializer, and the callbacks add to it in place before
    // EnumWindows returns.
    EnumWindows(CountProcessWindow, reinterpret_cast<LPARAM>(&counts.windows));
    counts.kernelHandles = KernelHandlesOfProcess();
    return counts;
}

void ExpectResourceCountsMove()
{
    // Each row ties one count, chosen by a member pointer, to a way to make and release an object
    // of its kind. Handles travel as void* so that one loop serves all rows.
    struct Kind {
        const char* what;
        int ResourceCounts::*count;
        void* (*make)();
        void (*release)(void*);
    } kinds[] = {
        {"device context", &ResourceCounts::gdiObjects,
         [] { return static_cast<void*>(CreateDCA("DISPLAY", nullptr, nullptr, nullptr)); },
         [](void* dc) { DeleteDC(static_cast<HDC>(dc)); }},
        {"window", &ResourceCounts::windows,
         [] { return static_cast<void*>(CreateTopWindow("counted", 0)); },
         [](void* window) { DestroyWindow(static_cast<HWND>(window)); }},
        {"event", &ResourceCounts::kernelHandles,
         [] { return static_cast<void*>(CreateEventA(nullptr, FALSE, FALSE, nullptr)); },
         [](void* event) { CloseHandle(static_cast<HANDLE>(event)); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        kind.release(kind.make());
        const int before = CountResources().*kind.count;
        void* made[3];
        for (void*& m : made)
            m = kind.make();
        // A counter that cannot read its source and answers -1 both times fails here, since -1 is
        // less than -1 + 3.
        EXPECT_GE(CountResources().*kind.count, before + 3);
        for (void* m : made)
            kind.release(m);
        EXPECT_EQ(CountResources().*kind.count, before);
    }
}

GuardedBuffer::GuardedBuffer(size_t size) : size_(size)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Rounds up to whole pages; one more becomes the guard. With 4096-byte pages, size 5000 takes
    // two data pages and 12288 bytes in all, and data_ starts at 8192 - 5000 = 3192, so data_ +
    // 5000 is the guard's first byte. Size 0 takes no data page, and data_ is then the guard page
    // itself.
    const size_t dataPages = (size + page - 1) / page;
    reserved_ = (dataPages + 1) * page;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, reserved_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr)
        throw std::runtime_error("VirtualAlloc failed");
    DWORD old;
    VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &old);
    // Placed against the guard, the start has only the alignment that size leaves it: a 5-byte
    // buffer begins at an odd address.
    data_ = base_ + dataPages * page - size;
}

GuardedBuffer::~GuardedBuffer()
{
    // MEM_RELEASE requires size 0 and the address VirtualAlloc returned, which is base_ and not
    // data_.
    VirtualFree(base_, 0, MEM_RELEASE);
}

// Works depth first, because RemoveDirectoryA takes only an empty folder. A deletion that fails is
// passed over, and the folders above it then stay too.
static void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Following "." would search the same folder again without end, and ".." would lead
            // out of the tree being removed.
            if (name == "." || name == "..")
                continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

TempFolder::TempFolder()
{
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // Shared by the whole process, so each attempt gets a new number, while the process id keeps
    // programs that run at the same time apart.
    static unsigned counter;
    char name[MAX_PATH];
    for (;;) {
        std::snprintf(name, sizeof name, "%sglyphtrove-test-%lu-%u", base,
                      GetCurrentProcessId(), ++counter);
        if (CreateDirectoryA(name, nullptr))
            break;
        // A folder left by an earlier process with the same id only costs another turn with the
        // next number; other errors would repeat, so they end the loop.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = name;
}

TempFolder::~TempFolder()
{
    RemoveTree(path_);
}

std::string TempFolder::WriteFile(const std::string& name, const std::string& contents) const
{
    std::string path = path_ + "\\" + name;
    // Binary mode, so that line ends reach the file exactly as given.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path);
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
    return path;
}

HWND ProcessForegroundWindow()
{
    HWND foreground = GetForegroundWindow();
    // Stays 0 when there is no foreground window; that is never this process's id, so the result
    // is then NULL.
    DWORD process = 0;
    if (foreground != nullptr)
        GetWindowThreadProcessId(foreground, &process);
    return process == GetCurrentProcessId() ? foreground : nullptr;
}

namespace {

const char WindowClassName[] = "GlyphtroveTestWindow";

ATOM RegisterWindowClass()
{
    // The static runs the registration once, on first use, since registering the same class name
    // again would fail.
    static const ATOM atom = [] {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        cls.lpszClassName = WindowClassName;
        return RegisterClassA(&cls);
    }();
    return atom;
}

}  // namespace

HWND CreateTopWindow(const char* title, DWORD extraStyle)
{
    RegisterWindowClass();
    static int offset;
    // Steps each window 30 pixels right and down from the last, so that they do not cover each
    // other fully: 30, 60 and so on to 270, then 0 again.
    offset = (offset + 30) % 300;
    // Shown without activation: which window is in front is up to the test.
    HWND window = CreateWindowA(WindowClassName, title, WS_OVERLAPPEDWINDOW | (extraStyle & ~WS_VISIBLE),
                                20 + offset, 20 + offset, 240, 140, nullptr, nullptr, GetModuleHandleA(nullptr),
                                nullptr);
    if (window != nullptr && (extraStyle & WS_VISIBLE))
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

void PumpMessages()
{
    MSG msg;
    // PeekMessageA returns at once when the queue is empty, where GetMessageA would block the
    // test.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool MakeForeground(HWND window)
{
    // Other threads may still be settling their own windows: the window must
    // stay in front for a moment to count.
    for (int attempt = 0; attempt < 20; attempt++) {
        // Activation reaches the window as messages to its thread, so they are pumped before and
        // after the pause, and only then is the foreground window read. Twenty rounds of 10 ms
        // make about 200 ms before the function gives up.
        SetForegroundWindow(window);
        PumpMessages();
        Sleep(10);
        PumpMessages();
        if (GetForegroundWindow() == window)
            return true;
    }
    return false;
}

void* PatchImport(HMODULE importer, const char* dll, const char* function, void* replacement)
{
    return pe::ReplaceImport(importer, dll, function, replacement);
}

}  // namespace testsupport
