// Runs a Windows program with arguments and collects its output.
#ifndef GLYPHTROVE_TEST_RUN_PROGRAM_H
#define GLYPHTROVE_TEST_RUN_PROGRAM_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProgramResult {
    unsigned long exitCode = 0;
    bool timedOut = false;  // ended by the runner after the time allowed
    std::string out;
    std::string err;
};

// Runs program with args (each quoted for the C run-time's parser), with the
// environment variables in env set (an empty value removes one); the
// program is ended after timeoutMs. whileRunning, if given, is called with
// the process id once the program has started.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         unsigned long timeoutMs = 60000,
                         const std::function<void(unsigned long processId)>& whileRunning = nullptr);

// The command-line form of one argument, as the C run-time reads it back.
std::string QuoteArgument(const std::string& arg);

// Runs the built glyphhost (GLYPHHOST_EXE) with args and the variables of env
// set, with GLYPHTROVE_HEADLESS unset, so that nobody answers a dialog unless
// a test says so; a glyphhost that does not end within a minute fails the test.
ProgramResult RunGlyphhost(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& env = {},
                           const std::function<void(unsigned long processId)>& whileRunning = nullptr);

// Whether part occurs in text.
bool Contains(const std::string& text, const std::string& part);

#endif
