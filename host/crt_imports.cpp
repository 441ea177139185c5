#include "crt_imports.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "plugin_module.h"

namespace glyphhost {

namespace {

// Program files larger than this are not read (no host executable is).
const DWORD MaxImageFileSize = 512u * 1024u * 1024u;
// Longer DLL names than this are taken as a damaged import directory.
const size_t MaxDllNameLength = 260;

using Bytes = std::vector<unsigned char>;

// The file at path, which CheckModuleFile has found to be a 32-bit x86 image.
Bytes ReadWholeFile(const std::string& path)
{
    using Kind = ModuleError::Kind;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw ModuleError(Kind::NotFound, "cannot open " + path + ": " + SystemErrorText(GetLastError()));
    LARGE_INTEGER size;
    const bool sized = GetFileSizeEx(file, &size) != 0;
    if (!sized || size.QuadPart > MaxImageFileSize) {
        CloseHandle(file);
        throw ModuleError(Kind::NotAModule, path + (sized ? " is too large for a Windows image"
                                                          : ": cannot tell the file's size"));
    }
    Bytes bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    const bool complete = bytes.empty() ||
                          (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
    CloseHandle(file);
    if (!complete)
        throw ModuleError(Kind::NotFound, "cannot read " + path + ": " + SystemErrorText(GetLastError()));
    return bytes;
}

// Copies the structure at offset out of bytes; false when it does not fit.
template <typename T>
bool ReadAt(const Bytes& bytes, size_t offset, T* out)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof *out)
        return false;
    std::memcpy(out, bytes.data() + offset, sizeof *out);
    return true;
}

// The headers of a PE32 image that the import directory is found by.
struct ImageLayout {
    std::vector<IMAGE_SECTION_HEADER> sections;
    DWORD sizeOfHeaders = 0;
    IMAGE_DATA_DIRECTORY imports = {0, 0};
};

// Reads the headers of an image whose MZ and PE headers CheckModuleFile has
// accepted (a file changed since is caught by the bounds checks here).
ImageLayout ReadLayout(const Bytes& bytes, const std::string& damaged)
{
    IMAGE_DOS_HEADER dos;
    IMAGE_FILE_HEADER header;
    if (!ReadAt(bytes, 0, &dos) || dos.e_lfanew <= 0 ||
        !ReadAt(bytes, static_cast<size_t>(dos.e_lfanew) + sizeof(DWORD), &header))
        throw ModuleError(ModuleError::Kind::NotAModule, damaged + "no PE header");

    // The optional header as far as the file gives it; fields past its end stay 0.
    const size_t optionalAt = static_cast<size_t>(dos.e_lfanew) + sizeof(DWORD) + sizeof header;
    IMAGE_OPTIONAL_HEADER32 optional;
    std::memset(&optional, 0, sizeof optional);
    const size_t optionalSize = header.SizeOfOptionalHeader < sizeof optional ? header.SizeOfOptionalHeader
                                                                               : sizeof optional;
    if (optionalAt > bytes.size() || bytes.size() - optionalAt < optionalSize)
        throw ModuleError(ModuleError::Kind::NotAModule, damaged + "the optional header is cut short");
    std::memcpy(&optional, bytes.data() + optionalAt, optionalSize);

    ImageLayout layout;
    layout.sizeOfHeaders = optional.SizeOfHeaders;
    const size_t importsEnd = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                              (IMAGE_DIRECTORY_ENTRY_IMPORT + 1) * sizeof(IMAGE_DATA_DIRECTORY);
    if (optional.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT && optionalSize >= importsEnd)
        layout.imports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    const size_t sectionsAt = optionalAt + header.SizeOfOptionalHeader;
    for (WORD i = 0; i < header.NumberOfSections; i++) {
        IMAGE_SECTION_HEADER section;
        if (!ReadAt(bytes, sectionsAt + i * sizeof section, &section))
            throw ModuleError(ModuleError::Kind::NotAModule, damaged + "the section table is cut short");
        layout.sections.push_back(section);
    }
    return layout;
}

// The file offset of the image address rva and how many bytes of the file
// follow it within the same section (or headers); false when the file holds
// no byte for it.
bool FileOffsetOf(const ImageLayout& layout, const Bytes& bytes, DWORD rva, size_t* offset, size_t* available)
{
    size_t start = 0;
    size_t end = 0;
    if (rva < layout.sizeOfHeaders) {
        start = rva;
        end = layout.sizeOfHeaders;
    } else {
        const IMAGE_SECTION_HEADER* holder = nullptr;
        for (const IMAGE_SECTION_HEADER& section : layout.sections) {
            const DWORD span = section.Misc.VirtualSize > section.SizeOfRawData ? section.Misc.VirtualSize
                                                                                : section.SizeOfRawData;
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < span) {
                holder = &section;
                break;
            }
        }
        // Outside every section, or in a section's zero-filled tail, which
        // the file does not hold.
        if (holder == nullptr || rva - holder->VirtualAddress >= holder->SizeOfRawData)
            return false;
        start = static_cast<size_t>(holder->PointerToRawData) + (rva - holder->VirtualAddress);
        end = static_cast<size_t>(holder->PointerToRawData) + holder->SizeOfRawData;
    }
    if (start >= bytes.size())
        return false;
    if (end > bytes.size())
        end = bytes.size();
    *offset = start;
    *available = end - start;
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// True when text is digits (at least one), optionally followed by "d".
bool IsVersionDigits(const std::string& text)
{
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        digits++;
    return digits > 0 && (digits == text.size() || (digits + 1 == text.size() && text[digits] == 'd'));
}

}  // namespace

std::vector<std::string> ReadImportedDlls(const std::string& path)
{
    CheckModuleFile(path, false);
    const Bytes bytes = ReadWholeFile(path);
    const ImageLayout layout = ReadLayout(bytes, path + " is damaged: ");
    std::vector<std::string> names;
    if (layout.imports.VirtualAddress == 0 || layout.imports.Size == 0)
        return names;

    const std::string damaged = path + ": the import directory is damaged: ";
    size_t at = 0;
    size_t available = 0;
    if (!FileOffsetOf(layout, bytes, layout.imports.VirtualAddress, &at, &available))
        throw ModuleError(ModuleError::Kind::NotAModule, damaged + "it lies outside the file");
    // The directory ends with a descriptor of zeros; each must be in the file.
    for (size_t entry = 0;; entry++) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        const size_t into = entry * sizeof descriptor;
        if (into > available || available - into < sizeof descriptor || !ReadAt(bytes, at + into, &descriptor))
            throw ModuleError(ModuleError::Kind::NotAModule, damaged + "it has no end");
        if (descriptor.Name == 0 && descriptor.FirstThunk == 0)
            break;
        size_t nameAt = 0;
        size_t nameRoom = 0;
        if (!FileOffsetOf(layout, bytes, descriptor.Name, &nameAt, &nameRoom))
            throw ModuleError(ModuleError::Kind::NotAModule, damaged + "a DLL name lies outside the file");
        const size_t limit = nameRoom < MaxDllNameLength + 1 ? nameRoom : MaxDllNameLength + 1;
        const void* end = std::memchr(bytes.data() + nameAt, '\0', limit);
        if (end == nullptr)
            throw ModuleError(ModuleError::Kind::NotAModule, damaged + "a DLL name has no end");
        const char* name = reinterpret_cast<const char*>(bytes.data() + nameAt);
        names.emplace_back(name, static_cast<const char*>(end) - name);
    }
    return names;
}

std::string CRuntimeOf(const std::string& dllName)
{
    const std::string name = Lower(dllName);
    const size_t dot = name.size() >= 4 ? name.size() - 4 : std::string::npos;
    if (dot == std::string::npos || name.compare(dot, 4, ".dll") != 0)
        return "";
    const std::string stem = name.substr(0, dot);
    if (StartsWith(stem, "api-ms-win-crt-") || stem == "ucrtbase" || stem == "ucrtbased")
        return "ucrtbase.dll";
    if (stem == "msvcrt" || stem == "msvcrtd" || stem == "crtdll")
        return name;
    if (StartsWith(stem, "msvcrt") && IsVersionDigits(stem.substr(6)))  // msvcrt10, msvcrt20, msvcrt40
        return name;
    if (StartsWith(stem, "msvcr") && IsVersionDigits(stem.substr(5)))   // msvcr71, msvcr100, msvcr90d
        return name;
    return "";
}

std::vector<std::string> CRuntimeDlls(const std::vector<std::string>& dlls)
{
    std::vector<std::string> crts;
    for (const std::string& dll : dlls) {
        const std::string crt = CRuntimeOf(dll);
        if (!crt.empty())
            crts.push_back(crt);
    }
    std::sort(crts.begin(), crts.end());
    crts.erase(std::unique(crts.begin(), crts.end()), crts.end());
    return crts;
}

std::string RuntimeList(const std::vector<std::string>& crts)
{
    if (crts.empty())
        return "none";
    std::string text;
    for (const std::string& crt : crts)
        text += (text.empty() ? "" : ", ") + crt;
    return text;
}

// What to do about a host on the run-time crt: a module built for it, when
// the build can target crt, else the plain fact that none can be.
static std::string AdviceFor(const std::string& crt)
{
    const std::string targets = GLYPHHOST_TARGETABLE_CRTS;
    const std::string name = crt.substr(0, crt.size() - 4);  // without .dll
    if ((" " + targets + " ").find(" " + name + " ") != std::string::npos)
        return "build the module for this host with scripts/release --crt " + name +
               " (or --host-exe with the host's executable)";
    std::string list;
    for (size_t start = 0; start < targets.size();) {
        size_t end = targets.find(' ', start);
        if (end == std::string::npos)
            end = targets.size();
        list += (list.empty() ? "" : ", ") + targets.substr(start, end - start) + ".dll";
        start = end + 1;
    }
    return "this build cannot make a module for " + crt + " (it targets " + list + ")";
}

RuntimeMatch MatchRuntimes(const std::vector<std::string>& moduleCrts, const std::vector<std::string>& hostCrts)
{
    RuntimeMatch match;
    if (hostCrts.empty()) {
        match.text = "the host imports no C run-time DLL: its run-time is linked in statically, "
                     "so no module can share its heap";
    } else if (hostCrts.size() > 1) {
        match.text = "the host imports more than one C run-time DLL (" + RuntimeList(hostCrts) +
                     "): which one its Lua library uses cannot be told from its imports";
    } else if (moduleCrts.empty()) {
        match.text = "the module imports no C run-time DLL, the host " + hostCrts[0];
    } else if (moduleCrts.size() > 1) {
        match.text = "the module imports more than one C run-time DLL (" + RuntimeList(moduleCrts) +
                     "), the host " + hostCrts[0];
    } else if (moduleCrts[0] != hostCrts[0]) {
        match.text = "the module imports " + moduleCrts[0] + ", the host " + hostCrts[0] +
                     ": blocks would be freed on the wrong heap; " + AdviceFor(hostCrts[0]);
    } else {
        match.agree = true;
        match.text = "the module and the host share " + hostCrts[0];
    }
    return match;
}

}  // namespace glyphhost
