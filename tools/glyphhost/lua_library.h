// What a module's version resource tells of the Lua library it carries.
#ifndef GLYPHHOST_LUA_LIBRARY_H
#define GLYPHHOST_LUA_LIBRARY_H

#include <string>
#include <vector>

#include "version_resource.h"

namespace glyphhost {

// The Lua library of a module, as lines for people. A test build (the
// SpecialBuild flag or entry) is on the project's Lua stand-in and must not
// go into a host: its first line is the SpecialBuild text, the second says
// so. Without the mark, it is a production build on the release that
// luaVersion names.
std::vector<std::string> DescribeLuaLibrary(const pe::VersionResource& resource, const std::string& luaVersion);

}  // namespace glyphhost

#endif
