// Files that are no loadable plug-in module, one for each way of failing,
// with the error the host gives for each.
#ifndef GLYPHTROVE_TEST_MODULE_FILES_H
#define GLYPHTROVE_TEST_MODULE_FILES_H

#include <string>
#include <vector>

#include "plugin_module.h"
#include "test_support.h"

struct BadModule {
    std::string label;
    std::string path;
    glyphhost::ModuleError::Kind kind;
    std::string message;  // a part of the error text, besides the path
};

// Writes the files into folder and returns every case.
std::vector<BadModule> MakeBadModules(const testsupport::TempFolder& folder);

#endif
