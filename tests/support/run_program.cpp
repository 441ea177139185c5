/*
 * Starts a child process with its output sent to files, waits for it within a time limit and
 * returns its exit code and both texts. RunProgram builds the command line with QuoteArgument,
 * opens two files with CreateCapture and reads them with ReadBack after the child has ended.
 * Files, unlike pipes, need no reader while the child runs, so a long output cannot block it.
 * RunGlyphhost is the same run with fixed settings for one program.
 */
#include "run_program.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "test_support.h"

std::string QuoteArgument(const std::string& arg)
{
    // An empty argument has to be quoted, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    // Backslashes are held back until the next character is known, since the C run-time treats
    // them specially only in front of a quote.
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        // A run of n backslashes before a quote becomes 2n + 1: n literal ones and one to escape
        // the quote. So a"b gives "a\"b", and one backslash before the quote gives three.
        if (c == '"')
            out.append(2 * backslashes + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

static HANDLE CreateCapture(const std::string& path)
{
    // TRUE makes the handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + path);
    return file;
}

static std::string ReadBack(HANDLE file)
{
    std::string text;
    // The child wrote through the same file object, so the shared position stands at the end of
    // its output and has to be moved back. The handle is closed below, so each one can be read
    // back only once.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        text.append(chunk, read);
    CloseHandle(file);
    return text;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         unsigned long timeoutMs,
                         const std::function<void(unsigned long processId)>& whileRunning)
{
    testsupport::TempFolder folder;
    HANDLE out = CreateCapture(folder.path() + "\\out.txt");
    HANDLE err = CreateCapture(folder.path() + "\\err.txt");

    std::string commandLine = QuoteArgument(program);
    for (const std::string& arg : args)
        commandLine += " " + QuoteArgument(arg);

    // The child inherits the environment: set what is asked, put it back after.
    std::vector<std::pair<std::string, std::string>> previous;
    for (const auto& variable : env) {
        char value[4096];
        const DWORD length = GetEnvironmentVariableA(variable.first.c_str(), value, sizeof value);
        previous.emplace_back(variable.first, length > 0 && length < sizeof value ? std::string(value) : "");
        SetEnvironmentVariableA(variable.first.c_str(), variable.second.empty() ? nullptr : variable.second.c_str());
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    // With no application name given, Windows takes the program from the start of the command
    // line, which is why that is quoted too. Handle inheritance has to be on for the redirected
    // output.
    const BOOL started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    for (const auto& variable : previous)
        SetEnvironmentVariableA(variable.first.c_str(), variable.second.empty() ? nullptr : variable.second.c_str());
    if (!started) {
        CloseHandle(out);
        CloseHandle(err);
        throw std::runtime_error("cannot start " + commandLine);
    }

    ProgramResult result;
    // The callback runs on this thread before the wait, so the time it takes does not count
    // towards timeoutMs.
    if (whileRunning)
        whileRunning(process.dwProcessId);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_TIMEOUT) {
        result.timedOut = true;
        TerminateProcess(process.hProcess, 255);
        // TerminateProcess only begins the ending. Without this second wait the exit code could
        // still read as "still active" instead of 255.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.out = ReadBack(out);
    result.err = ReadBack(err);
    return result;
}

ProgramResult RunGlyphhost(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& env,
                           const std::function<void(unsigned long processId)>& whileRunning)
{
    std::vector<std::pair<std::string, std::string>> environment = {{"GLYPHTROVE_HEADLESS", ""}};
    environment.insert(environment.end(), env.begin(), env.end());
    ProgramResult result =
        RunProgram(testsupport::WindowsPath(GLYPHHOST_EXE), args, environment, 60000, whileRunning);
    // A non-fatal check: the test is marked as failed, but the caller still gets the output
    // collected so far.
    EXPECT_FALSE(result.timedOut) << "glyphhost did not end";
    return result;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
