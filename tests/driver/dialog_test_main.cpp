// main() of the test programs that open windows: GoogleTest, plus options of
// the form --name=value that the tests read.
//
// Dialog runs are quick under Wine on Xvfb only when Wine manages the windows
// itself (no window manager answers it otherwise); scripts/wine-run sets that
// up for the whole prefix.
#include "dialog_test_main.h"

#include <gtest/gtest.h>

namespace dialogtest {

namespace {

std::vector<std::string> RemainingArguments;

}  // namespace

const std::vector<std::string>& Arguments()
{
    return RemainingArguments;
}

std::string Option(const std::string& name, const std::string& fallback)
{
    const std::string prefix = "--" + name + "=";
    for (const std::string& argument : RemainingArguments)
        if (argument.compare(0, prefix.size(), prefix) == 0)
            return argument.substr(prefix.size());
    return fallback;
}

}  // namespace dialogtest

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    dialogtest::RemainingArguments.assign(argv, argv + argc);
    return RUN_ALL_TESTS();
}
