#include "plugin_module.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace glyphhost {

const char* const VersionStringNames[12] = {
    "ProductName", "CompanyName", "LegalCopyright", "FileVersion", "ProductVersion",
    "InternalName", "OriginalFilename", "FileDescription", "E-Mail", "Web", "SpecialBuild", "Comments",
};

std::string SystemErrorText(DWORD code)
{
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        text[--length] = '\0';
    if (length == 0)
        (void)std::snprintf(text, sizeof text, "system error");
    char suffix[32];
    (void)std::snprintf(suffix, sizeof suffix, " (error %lu)", static_cast<unsigned long>(code));
    return std::string(text) + suffix;
}

void* ReplaceImport(HMODULE importer, const char* dll, const char* function, void* replacement)
{
    if (importer == nullptr)
        importer = GetModuleHandleA(nullptr);
    auto base = reinterpret_cast<BYTE*>(importer);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return nullptr;
    for (auto imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; imp++) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + imp->Name), dll) != 0 || imp->OriginalFirstThunk == 0)
            continue;
        // The slot is found by the name in the import name table, not by the
        // address it holds, so that a replaced import can be put back.
        auto name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        for (auto thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk); thunk->u1.Function;
             thunk++, name++) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal) ||
                lstrcmpA(reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData)->Name, function) != 0)
                continue;
            DWORD old;
            VirtualProtect(&thunk->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            void* previous = reinterpret_cast<void*>(thunk->u1.Function);
            thunk->u1.Function = reinterpret_cast<DWORD_PTR>(replacement);
            VirtualProtect(&thunk->u1.Function, sizeof(void*), old, &old);
            return previous;
        }
    }
    return nullptr;
}

static const char* MachineName(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_AMD64: return "x86-64";
    case 0xAA64: return "ARM64";
    case IMAGE_FILE_MACHINE_ARM: return "ARM";
    case 0x01C4: return "ARM Thumb-2";
    case IMAGE_FILE_MACHINE_IA64: return "Itanium";
    default: return "unknown machine";
    }
}

namespace {

struct FileCloser {
    void operator()(void* h) const { CloseHandle(h); }
};

// Reads exactly size bytes at offset; false when the file is shorter.
bool ReadAt(HANDLE file, DWORD offset, void* out, DWORD size)
{
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    DWORD read = 0;
    return ReadFile(file, out, size, &read, nullptr) && read == size;
}

}  // namespace

void CheckModuleFile(const std::string& path, bool dllOnly)
{
    using Kind = ModuleError::Kind;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH)
            throw ModuleError(Kind::NotFound, path + ": no such file");
        throw ModuleError(Kind::NotFound, path + ": " + SystemErrorText(error));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw ModuleError(Kind::NotAModule, path + " is a folder, not a module");

    HANDLE raw = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        throw ModuleError(Kind::NotFound, "cannot open " + path + ": " + SystemErrorText(GetLastError()));
    std::unique_ptr<void, FileCloser> file(raw);

    const std::string notModule = path + " is not a Windows module: ";
    if (GetFileSize(raw, nullptr) == 0)
        throw ModuleError(Kind::NotAModule, notModule + "the file is empty");
    IMAGE_DOS_HEADER dos;
    if (!ReadAt(raw, 0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        throw ModuleError(Kind::NotAModule, notModule + "no MZ header");
    DWORD signature = 0;
    IMAGE_FILE_HEADER header;
    WORD magic = 0;
    const DWORD at = static_cast<DWORD>(dos.e_lfanew);
    if (dos.e_lfanew <= 0 || !ReadAt(raw, at, &signature, sizeof signature) ||
        signature != IMAGE_NT_SIGNATURE || !ReadAt(raw, at + 4, &header, sizeof header))
        throw ModuleError(Kind::NotAModule, notModule + "no PE header");
    if (header.SizeOfOptionalHeader < sizeof magic ||
        !ReadAt(raw, at + 4 + sizeof header, &magic, sizeof magic))
        throw ModuleError(Kind::NotAModule, notModule + "no optional header");

    const std::string only32 = dllOnly ? "; the host loads 32-bit x86 modules only"
                                       : "; only a 32-bit x86 program can load a 32-bit module";
    if (header.Machine == IMAGE_FILE_MACHINE_AMD64 || header.Machine == 0xAA64 ||
        header.Machine == IMAGE_FILE_MACHINE_IA64)
        throw ModuleError(Kind::WrongArchitecture,
                          path + " is a 64-bit module (" + MachineName(header.Machine) + ")" + only32);
    if (header.Machine != IMAGE_FILE_MACHINE_I386) {
        char machine[16];
        (void)std::snprintf(machine, sizeof machine, "0x%04X", header.Machine);
        throw ModuleError(Kind::WrongArchitecture, path + " is a module for another machine (" +
                                                       MachineName(header.Machine) + ", " + machine + ")" + only32);
    }
    if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        throw ModuleError(Kind::WrongArchitecture, path + " has a 64-bit (PE32+) optional header" + only32);
    if (dllOnly && !(header.Characteristics & IMAGE_FILE_DLL))
        throw ModuleError(Kind::NotADll, path + " is a Windows program, not a DLL");
}

static std::string FullPath(const std::string& path)
{
    char full[MAX_PATH * 2];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full)
        return path;
    return full;
}

PluginModule::PluginModule(const std::string& path) : path_(path)
{
    CheckModuleFile(path_);
    // No system message box for a missing dependency: the caller gets the error.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = LoadLibraryA(FullPath(path_).c_str());
    const DWORD error = GetLastError();
    SetErrorMode(oldMode);
    if (handle_ == nullptr)
        throw ModuleError(ModuleError::Kind::LoadFailed, "cannot load " + path_ + ": " + SystemErrorText(error));

    // Each export looked up once, by the list; all that are missing named.
    std::string missing;
    int missingCount = 0;
#define GLYPHHOST_RESOLVE_EXPORT(name, parameters)                                              \
    exports_.name = reinterpret_cast<decltype(exports_.name)>(                                  \
        reinterpret_cast<void*>(GetProcAddress(handle_, #name)));                               \
    if (exports_.name == nullptr)                                                               \
        missing += (missingCount++ ? ", " : "") + std::string(#name);
    GLYPHTROVE_EXPORTS(GLYPHHOST_RESOLVE_EXPORT)
#undef GLYPHHOST_RESOLVE_EXPORT
    if (missingCount > 0) {
        FreeLibrary(handle_);
        handle_ = nullptr;
        throw ModuleError(ModuleError::Kind::MissingExport,
                          path_ + (missingCount == 1 ? " lacks the export " : " lacks the exports ") + missing);
    }
}

PluginModule::~PluginModule()
{
    if (handle_ != nullptr)
        FreeLibrary(handle_);
}

std::string ReadModuleText(ModuleExports::Query query, const char* name)
{
    for (int size = 256; size <= (1 << 20); size *= 4) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '\x7F');
        buffer[size] = '\0';  // a sentinel past the end the module was given
        const int length = query(buffer.data(), size);
        if (length == -1)
            continue;
        if (length < 0 || length >= size || buffer[length] != '\0' ||
            std::strlen(buffer.data()) != static_cast<size_t>(length)) {
            char detail[128];
            (void)std::snprintf(detail, sizeof detail, " answered %d for a buffer of %d bytes, "
                                "which does not match the text it wrote", length, size);
            throw ModuleError(ModuleError::Kind::BadAnswer, name + std::string(detail));
        }
        return std::string(buffer.data(), length);
    }
    throw ModuleError(ModuleError::Kind::BadAnswer, name + std::string(" refused a buffer of 1 MB"));
}

#define GLYPHHOST_READ_TEXT(export) ReadModuleText(exports_.export, #export)
std::string PluginModule::PluginName() const { return GLYPHHOST_READ_TEXT(irPlg_GetPluginName); }
std::string PluginModule::PluginVersion() const { return GLYPHHOST_READ_TEXT(irPlg_GetPluginVersion); }
std::string PluginModule::AuthorInfo() const { return GLYPHHOST_READ_TEXT(irPlg_GetAuthorInfo); }
std::string PluginModule::ActionXml() const { return GLYPHHOST_READ_TEXT(irPlg_GetPluginActionXML); }
std::string PluginModule::LuaVersion() const { return GLYPHHOST_READ_TEXT(irPlg_GetLuaVersion); }
#undef GLYPHHOST_READ_TEXT

static std::string VersionText(DWORD ms, DWORD ls)
{
    char text[64];
    (void)std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(ms)),
                        static_cast<unsigned long>(LOWORD(ms)), static_cast<unsigned long>(HIWORD(ls)),
                        static_cast<unsigned long>(LOWORD(ls)));
    return text;
}

VersionResource ReadVersionResource(const std::string& path)
{
    VersionResource resource;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return resource;
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data()))
        return resource;
    resource.present = true;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) &&
        length >= sizeof *fixed) {
        resource.fileVersion = VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        resource.productVersion = VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        resource.fileFlags = fixed->dwFileFlags & fixed->dwFileFlagsMask;
    }
    for (const char* name : VersionStringNames) {
        const std::string key = std::string("\\StringFileInfo\\000004E4\\") + name;
        char* value = nullptr;
        if (VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) &&
            value != nullptr)
            resource.strings.emplace_back(name, std::string(value, strnlen(value, length)));
        else
            resource.strings.emplace_back(name, std::nullopt);
    }
    return resource;
}

const std::optional<std::string>* VersionResource::String(const char* name) const
{
    for (const auto& entry : strings)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

std::string FileFlagsText(DWORD flags)
{
    static const struct {
        DWORD flag;
        const char* name;
    } names[] = {
        {VS_FF_DEBUG, "VS_FF_DEBUG"},          {VS_FF_PRERELEASE, "VS_FF_PRERELEASE"},
        {VS_FF_PATCHED, "VS_FF_PATCHED"},      {VS_FF_PRIVATEBUILD, "VS_FF_PRIVATEBUILD"},
        {VS_FF_INFOINFERRED, "VS_FF_INFOINFERRED"}, {VS_FF_SPECIALBUILD, "VS_FF_SPECIALBUILD"},
    };
    std::string text;
    for (const auto& n : names) {
        if (flags & n.flag) {
            text += (text.empty() ? "" : " | ") + std::string(n.name);
            flags &= ~n.flag;
        }
    }
    if (flags != 0) {
        char rest[16];
        (void)std::snprintf(rest, sizeof rest, "0x%lx", static_cast<unsigned long>(flags));
        text += (text.empty() ? "" : " | ") + std::string(rest);
    }
    return text.empty() ? "0" : text;
}

std::vector<std::string> DescribeLuaLibrary(const VersionResource& resource, const std::string& luaVersion)
{
    if (!resource.present)
        return {"unknown: the module has no version resource; do not install it into a host"};
    const std::optional<std::string>* special = resource.String("SpecialBuild");
    const bool entry = special != nullptr && special->has_value();
    if ((resource.fileFlags & VS_FF_SPECIALBUILD) == 0 && !entry)
        return {luaVersion + " release (a production build: no SpecialBuild mark)"};
    return {entry && !(*special)->empty() ? **special : std::string("(SpecialBuild flag, no text)"),
            "TEST BUILD: this module must not be installed into a host"};
}

}  // namespace glyphhost
