#include "crt_imports.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pe {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// True when text is digits (at least one), optionally followed by "d".
bool IsVersionDigits(const std::string& text)
{
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        digits++;
    return digits > 0 && (digits == text.size() || (digits + 1 == text.size() && text[digits] == 'd'));
}

}  // namespace

std::string CRuntimeOf(const std::string& dllName)
{
    const std::string name = Lower(dllName);
    const size_t dot = name.size() >= 4 ? name.size() - 4 : std::string::npos;
    if (dot == std::string::npos || name.compare(dot, 4, ".dll") != 0)
        return "";
    const std::string stem = name.substr(0, dot);
    if (StartsWith(stem, "api-ms-win-crt-") || stem == "ucrtbase" || stem == "ucrtbased")
        return "ucrtbase.dll";
    if (stem == "msvcrt" || stem == "msvcrtd" || stem == "crtdll")
        return name;
    if (StartsWith(stem, "msvcrt") && IsVersionDigits(stem.substr(6)))  // msvcrt10, msvcrt20, msvcrt40
        return name;
    if (StartsWith(stem, "msvcr") && IsVersionDigits(stem.substr(5)))   // msvcr71, msvcr100, msvcr90d
        return name;
    return "";
}

std::vector<std::string> CRuntimeDlls(const std::vector<std::string>& dlls)
{
    std::vector<std::string> crts;
    for (const std::string& dll : dlls) {
        const std::string crt = CRuntimeOf(dll);
        if (!crt.empty())
            crts.push_back(crt);
    }
    std::sort(crts.begin(), crts.end());
    crts.erase(std::unique(crts.begin(), crts.end()), crts.end());
    return crts;
}

std::string RuntimeList(const std::vector<std::string>& crts)
{
    if (crts.empty())
        return "none";
    std::string text;
    for (const std::string& crt : crts)
        text += (text.empty() ? "" : ", ") + crt;
    return text;
}

RuntimeMatch MatchRuntimes(const std::vector<std::string>& moduleCrts, const std::vector<std::string>& hostCrts)
{
    RuntimeMatch match;
    if (hostCrts.empty()) {
        match.text = "the host imports no C run-time DLL: its run-time is linked in statically, "
                     "so no module can share its heap";
    } else if (hostCrts.size() > 1) {
        match.text = "the host imports more than one C run-time DLL (" + RuntimeList(hostCrts) +
                     "): which one its Lua library uses cannot be told from its imports";
    } else if (moduleCrts.empty()) {
        match.text = "the module imports no C run-time DLL, the host " + hostCrts[0];
    } else if (moduleCrts.size() > 1) {
        match.text = "the module imports more than one C run-time DLL (" + RuntimeList(moduleCrts) +
                     "), the host " + hostCrts[0];
    } else if (moduleCrts[0] != hostCrts[0]) {
        match.text = "the module imports " + moduleCrts[0] + ", the host " + hostCrts[0] +
                     ": blocks would be freed on the wrong heap; build the module for this host "
                     "with scripts/release --host-exe, which picks its run-time";
    } else {
        match.agree = true;
        match.text = "the module and the host share " + hostCrts[0];
    }
    return match;
}

}  // namespace pe
