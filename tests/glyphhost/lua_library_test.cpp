// glyphhost's account of the module's Lua library, read from its version
// resource.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "lua_library.h"
#include "test_support.h"
#include "version_resource.h"

// The Lua library line of glyphhost info, from the two kinds of version
// resource as built, and from resources that carry only half of the mark.
TEST(ModuleResource, TellsATestBuildFromAProductionBuild)
{
    using glyphhost::DescribeLuaLibrary;
    using pe::VersionResource;
    const std::string testResource = testsupport::WindowsPath(TEST_RESOURCE_DLL);
    const std::string productionResource = testsupport::WindowsPath(PRODUCTION_RESOURCE_DLL);

    const std::vector<std::string> test = DescribeLuaLibrary(pe::ReadVersionResource(testResource), "Lua 5.0.2");
    ASSERT_EQ(test.size(), 2u);
    EXPECT_EQ(test[0], "Test build on the project's Lua 5.0 stand-in; not for a host");
    EXPECT_EQ(test[1], "TEST BUILD: this module must not be installed into a host");
    EXPECT_EQ(DescribeLuaLibrary(pe::ReadVersionResource(productionResource), "Lua 5.0.2"),
              std::vector<std::string>{"Lua 5.0.2 release (a production build: no SpecialBuild mark)"});

    VersionResource flagOnly = pe::ReadVersionResource(productionResource);
    flagOnly.fileFlags = VS_FF_SPECIALBUILD;
    EXPECT_EQ(DescribeLuaLibrary(flagOnly, "Lua 5.0.2"),
              (std::vector<std::string>{"(SpecialBuild flag, no text)",
                                        "TEST BUILD: this module must not be installed into a host"}));
    VersionResource entryOnly = pe::ReadVersionResource(testResource);
    entryOnly.fileFlags = 0;
    EXPECT_EQ(DescribeLuaLibrary(entryOnly, "Lua 5.0.2"), test);
    const std::vector<std::string> none = DescribeLuaLibrary(VersionResource{}, "Lua 5.0.2");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].find("do not install it into a host"), std::string::npos) << none[0];
}
