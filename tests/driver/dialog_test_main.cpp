// main() of the test programs that open windows under Wine.
//
// Xvfb runs no window manager. Wine waits up to 2 s for one on every hide of
// a window it lets a window manager manage, which makes each dialog run take
// 2 s more. Wine's per-program setting X11 Driver\Managed=N keeps the
// program's windows to Wine itself; Wine reads it when the program starts,
// so a program that finds it unset sets it and runs itself again, once.
#include "dialog_test_main.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace dialogtest {

namespace {

std::vector<std::string> RemainingArguments;

bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string SettingKey()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* name = std::strrchr(path, '\\');
    return std::string("Software\\Wine\\AppDefaults\\") + (name != nullptr ? name + 1 : path) + "\\X11 Driver";
}

// True when the setting was already in force for this process.
bool EnsureUnmanagedWindows()
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingKey().c_str(), 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return true;  // cannot set it: run as things are
    char value[8] = "";
    DWORD size = sizeof value;
    DWORD type = 0;
    const bool set = RegQueryValueExA(key, "Managed", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                         ERROR_SUCCESS && type == REG_SZ && lstrcmpiA(value, "N") == 0;
    if (!set)
        RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(key);
    return set;
}

int RunAgain()
{
    SetEnvironmentVariableA("GLYPHTROVE_RUN_AGAIN", "1");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    // The second run ends with this one, should a time limit end this one.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr)
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    PROCESS_INFORMATION process = {};
    std::string commandLine = GetCommandLineA();
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &process)) {
        if (job != nullptr)
            CloseHandle(job);
        return -1;
    }
    if (job != nullptr)
        AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (job != nullptr)
        CloseHandle(job);
    return static_cast<int>(code);
}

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
    if (dialogtest::UnderWine() && !dialogtest::EnsureUnmanagedWindows() &&
        std::getenv("GLYPHTROVE_RUN_AGAIN") == nullptr) {
        const int code = dialogtest::RunAgain();
        if (code != -1)
            return code;
    }
    testing::InitGoogleTest(&argc, argv);
    dialogtest::RemainingArguments.assign(argv, argv + argc);
    return RUN_ALL_TESTS();
}
