#include "test_support.h"

#include "plugin_module.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

std::string WindowsPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return path;
    std::string windows = "Z:" + path;
    for (char& c : windows)
        if (c == '/')
            c = '\\';
    return windows;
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
        HeapLock(heaps[i]);
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

GuardedBuffer::GuardedBuffer(size_t size) : size_(size)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t dataPages = (size + page - 1) / page;
    reserved_ = (dataPages + 1) * page;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, reserved_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base_ == nullptr)
        throw std::runtime_error("VirtualAlloc failed");
    DWORD old;
    VirtualProtect(base_ + dataPages * page, page, PAGE_NOACCESS, &old);
    data_ = base_ + dataPages * page - size;
}

GuardedBuffer::~GuardedBuffer()
{
    VirtualFree(base_, 0, MEM_RELEASE);
}

static void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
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
    static unsigned counter;
    char name[MAX_PATH];
    for (;;) {
        std::snprintf(name, sizeof name, "%sglyphtrove-test-%lu-%u", base,
                      GetCurrentProcessId(), ++counter);
        if (CreateDirectoryA(name, nullptr))
            break;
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
    DWORD process = 0;
    if (foreground != nullptr)
        GetWindowThreadProcessId(foreground, &process);
    return process == GetCurrentProcessId() ? foreground : nullptr;
}

void* PatchImport(HMODULE importer, const char* dll, const char* function, void* replacement)
{
    return glyphhost::ReplaceImport(importer, dll, function, replacement);
}

}  // namespace testsupport
