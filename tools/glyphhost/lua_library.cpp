/*
 * Sorts a module's version resource into three cases, tested in order: absent, unmarked, or marked
 * as a test build.
 */
#include "lua_library.h"

namespace glyphhost {

std::vector<std::string> DescribeLuaLibrary(const pe::VersionResource& resource, const std::string& luaVersion)
{
    if (!resource.present)
        return {"unknown: the module has no version resource; do not install it into a host"};
    const std::optional<std::string>* special = resource.String("SpecialBuild");
    // An entry with empty text still counts and marks a test build.
    const bool entry = special != nullptr && special->has_value();
    if ((resource.fileFlags & VS_FF_SPECIALBUILD) == 0 && !entry)
        return {luaVersion + " release (a production build: no SpecialBuild mark)"};
    // The placeholder stands in when the flag is set without an entry, or the entry's text is
    // empty.
    return {entry && !(*special)->empty() ? **special : std::string("(SpecialBuild flag, no text)"),
            "TEST BUILD: this module must not be installed into a host"};
}

}  // namespace glyphhost
