// main() of the test programs that open windows under Wine.
#ifndef GLYPHTROVE_DIALOG_TEST_MAIN_H
#define GLYPHTROVE_DIALOG_TEST_MAIN_H

#include <string>
#include <vector>

namespace dialogtest {

// The command-line arguments that GoogleTest did not take, program name first.
const std::vector<std::string>& Arguments();

// The value of --name=value among Arguments(), or fallback.
std::string Option(const std::string& name, const std::string& fallback);

}  // namespace dialogtest

#endif
