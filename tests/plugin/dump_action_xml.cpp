// Writes the module's action template, exactly as the host receives it, to a file.
#include <cstdio>
#include <string>

#include "plugin_module.h"
#include "test_support.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump_action_xml OUTPUT\n");
        return 2;
    }
    const glyphhost::PluginModule module(testsupport::ModulePath());
    const std::string xml = module.ActionXml();
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr)
        return 1;
    std::fwrite(xml.data(), 1, xml.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
