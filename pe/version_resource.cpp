/*
 * Loads a file's whole version block into a local buffer and then queries it piece by piece. The
 * result owns copies of what it reports, so nothing in it points into that buffer. A successful
 * read gives the list one entry for each name asked for, found or not, and lookups search that
 * list. Flag formatting stands apart and accepts any DWORD.
 */
#include "version_resource.h"

#include <cstdio>
#include <cstring>

namespace pe {

const char* const VersionStringNames[12] = {
    "ProductName", "CompanyName", "LegalCopyright", "FileVersion", "ProductVersion",
    "InternalName", "OriginalFilename", "FileDescription", "E-Mail", "Web", "SpecialBuild", "Comments",
};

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
    // On this early return the string list stays empty, so String gives nullptr for each name.
    if (size == 0)
        return resource;
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, info.data()))
        return resource;
    resource.present = true;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointer leads into info, and the length is checked before any field is read.
    if (VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) &&
        length >= sizeof *fixed) {
        resource.fileVersion = VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        resource.productVersion = VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        resource.fileFlags = fixed->dwFileFlags & fixed->dwFileFlagsMask;
    }
    for (const char* name : VersionStringNames) {
        // Strings stored under another table of the file are not found and come out as nullopt.
        const std::string key = std::string("\\StringFileInfo\\000004E4\\") + name;
        char* value = nullptr;
        // The copy ends at the first NUL or at the reported length, whichever comes first.
        if (VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) &&
            value != nullptr)
            resource.strings.emplace_back(name, std::string(value, strnlen(value, length)));
        else
            resource.strings.emplace_back(name, std::nullopt);
    }
    return resource;
}

// A non-null result may still hold nullopt: the name was looked up, but the table lacks it. The
// pointer leads into strings and lasts only while that list is unchanged.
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
    // Named bits were cleared above, so only unknown ones remain: 0x41 gives "VS_FF_DEBUG | 0x40".
    if (flags != 0) {
        char rest[16];
        (void)std::snprintf(rest, sizeof rest, "0x%lx", static_cast<unsigned long>(flags));
        text += (text.empty() ? "" : " | ") + std::string(rest);
    }
    return text.empty() ? "0" : text;
}

}  // namespace pe
