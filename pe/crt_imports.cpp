/*
 * Turns lists of imported DLL names into C run-times and judges whether a module and its host use
 * the same one. CRuntimeDlls passes each name through CRuntimeOf and returns a sorted list without
 * repeats. Two such lists go to MatchRuntimes, which sets agree only when each holds one entry and
 * the two are equal, and otherwise words the reason. Names are compared as plain strings, so both
 * lists should come from CRuntimeDlls.
 */
#include "crt_imports.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "c_runtime_rule.h"

namespace pe {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The refusal text with the run-times put in for its %s.
std::string Refusal(const char* text, const std::vector<std::string>& crts)
{
    std::string out = text;
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, RuntimeList(crts));
    return out;
}

}  // namespace

std::string CRuntimeOf(const std::string& dllName)
{
    const std::string name = Lower(dllName);
    // Rules are tried in order and the first match wins. A rule with an empty runtime keeps the
    // lower-cased DLL name, while any other rule maps all its matches to one fixed name.
    for (const CRuntimeDllRule& rule : CRuntimeDllRules) {
        const std::regex pattern(rule.pattern, std::regex::extended);
        if (std::regex_search(name, pattern))
            return *rule.runtime != '\0' ? std::string(rule.runtime) : name;
    }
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
    // std::unique drops only neighbouring repeats, so the sort must come first.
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

// What to do about a host on the run-time crt: a module built for it, when
// the build can target crt, else the plain fact that none can be.
static std::string AdviceFor(const std::string& crt)
{
    const std::string targets = GLYPHHOST_TARGETABLE_CRTS;
    const std::string name = crt.substr(0, crt.size() - 4);  // without .dll
    // The spaces around both strings make this a whole-word search: a target msvcr71 is not found
    // for the name msvcr7.
    if ((" " + targets + " ").find(" " + name + " ") != std::string::npos)
        return "build the module for this host with scripts/release --crt " + name +
               " (or --host-exe with the host's executable)";
    std::string list;
    for (size_t start = 0; start < targets.size();) {
        size_t end = targets.find(' ', start);
        if (end == std::string::npos)
            end = targets.size();
        list += (list.empty() ? "" : ", ") + targets.substr(start, end - start) + ".dll";
        // Steps over the space; after the last word start passes the end of targets and the loop
        // stops.
        start = end + 1;
    }
    return "this build cannot make a module for " + crt + " (it targets " + list + ")";
}

RuntimeMatch MatchRuntimes(const std::vector<std::string>& moduleCrts, const std::vector<std::string>& hostCrts)
{
    RuntimeMatch match;
    // The host is tested first, so the later branches can rely on hostCrts[0] being its only
    // run-time.
    if (hostCrts.empty()) {
        match.text = "the host " + Refusal(GLYPHTROVE_CRT_REFUSE_NONE, hostCrts);
    } else if (hostCrts.size() > 1) {
        match.text = "the host " + Refusal(GLYPHTROVE_CRT_REFUSE_SEVERAL, hostCrts);
    } else if (moduleCrts.empty()) {
        match.text = "the module imports no C run-time DLL, the host " + hostCrts[0];
    } else if (moduleCrts.size() > 1) {
        match.text = "the module imports more than one C run-time DLL (" + RuntimeList(moduleCrts) +
                     "), the host " + hostCrts[0];
    } else if (moduleCrts[0] != hostCrts[0]) {
        match.text = "the module imports " + moduleCrts[0] + ", the host " + hostCrts[0] +
                     ": blocks would be freed on the wrong heap; " + AdviceFor(hostCrts[0]);
    } else {
        match.agree = true;
        match.text = "the module and the host share " + hostCrts[0];
    }
    return match;
}

}  // namespace pe
