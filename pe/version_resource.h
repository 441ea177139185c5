// The version resource of a Windows image file, read through Windows' own
// version API: fixed versions, file flags and the strings of one table.
#ifndef GLYPHTROVE_PE_VERSION_RESOURCE_H
#define GLYPHTROVE_PE_VERSION_RESOURCE_H

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pe {

// The version resource of a file: fixed versions and file flags, and the
// strings of the "000004E4" table (nullopt: not in the table).
struct VersionResource {
    bool present = false;
    std::string fileVersion;     // from VS_FIXEDFILEINFO, "a.b.c.d"
    std::string productVersion;
    DWORD fileFlags = 0;         // dwFileFlags within dwFileFlagsMask
    std::vector<std::pair<std::string, std::optional<std::string>>> strings;

    const std::optional<std::string>* String(const char* name) const;  // nullptr: not read
};

// The string names read, in the order they are reported.
extern const char* const VersionStringNames[12];

VersionResource ReadVersionResource(const std::string& path);

// The file flags by their names ("VS_FF_SPECIALBUILD", joined by " | "), "0" for none.
std::string FileFlagsText(DWORD flags);

}  // namespace pe

#endif
