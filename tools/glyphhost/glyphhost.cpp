// glyphhost: the plug-in's host, on the command line. See Usage below.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "answer_items.h"
#include "build_info.h"
#include "crt_imports.h"
#include "dialog_answer.h"
#include "font_choice.h"
#include "host_callbacks.h"
#include "import_patch.h"
#include "lua_library.h"
#include "lua_value.h"
#include "pe_image.h"
#include "plugin_module.h"
#include "script_state.h"
#include "terminal_text.h"
#include "version_resource.h"

using namespace glyphhost;
using namespace pe;

namespace {

// Runs a plug-in module from the command line. wmain passes the words after the program name to
// RunCommandLine, which has ParseCommandLine turn them into an Options and gives that to RunInfo,
// RunShow or RunHelp. Each of the three loads the module and returns one of the exit codes below,
// and what goes wrong on the way comes up as an exception that RunCommandLine turns into a message
// and a code. Inside, texts for the module are in the ANSI code page; they become UTF-8 on the way
// out. CheckResultWasWritten has the last word, since a result that could not be written changes a
// success into a failure.
enum ExitCode {
    ExitOk = 0,
    ExitActionRaised = 1,
    ExitUsage = 2,
    ExitModule = 3,
    ExitHost = 4,
    ExitHelpNotShown = 5,
    ExitRuntimeMismatch = 6,
    ExitShellFailed = 7,
};

// The macros in between must be string literals, because the pieces are joined at compile time. It
// is constexpr so that the static_assert below can search it, and it goes out through
// WriteTerminalText rather than Print, so a percent sign in it would not be taken for a format.
constexpr char Usage[] =
    "NAME\n"
    "    glyphhost - load the " GLYPHTROVE_NAME " plug-in the way its host application does\n"
    "\n"
    "SYNOPSIS\n"
    "    glyphhost info [MODULE] [--host-exe HOST.exe]\n"
    "    glyphhost show [--module PATH] [--answer ITEMS | --cancel] [--screenshot FILE.png]\n"
    "                   [--] [FACE [SIZE]]\n"
    "    glyphhost help [--module PATH] FOLDER\n"
    "    glyphhost --help\n"
    "\n"
    "DESCRIPTION\n"
    "    glyphhost loads a plug-in module (" GLYPHTROVE_MODULE_FILE ") by path with LoadLibrary,\n"
    "    after checking from its headers that it is a 32-bit x86 Windows DLL, and\n"
    "    resolves every export of its interface (info counts them). For actions it\n"
    "    opens a Lua state, sets the global Debug = { GetSyntaxErrorString = f },\n"
    "    where f(message) returns \"glyphhost syntax error: \" .. message, and calls\n"
    "    irPlg_Action_RegisterActions.\n"
    "\n"
    "    MODULE and PATH default to " GLYPHTROVE_MODULE_FILE " next to glyphhost.exe, then to\n"
    "    the build tree's module, " GLYPHHOST_BUILT_MODULE_FOLDER "/" GLYPHTROVE_MODULE_FILE " from there.\n"
    "\n"
    "COMMANDS\n"
    "    info [MODULE] [--host-exe HOST.exe]\n"
    "        Prints what the host reads: the plug-in's name, version, author text,\n"
    "        Lua version and action template, and the version resource (fixed\n"
    "        versions and the strings of the \"000004E4\" table), and the C run-time\n"
    "        DLL the module imports. The host's Lua frees what the module's Lua\n"
    "        allocates: both must import the same run-time. With --host-exe, reads\n"
    "        the run-time that the host application's executable imports (from its\n"
    "        import table; the program is not run) and says whether the two agree.\n"
    "\n"
    "    show [OPTIONS] [FACE [SIZE]]\n"
    "        Calls " GLYPHTROVE_SCRIPT_TABLE ".Show(FACE, SIZE) as a script does: looks it up\n"
    "        through the globals and calls it under lua_pcall. Each value returned\n"
    "        is printed on a line of standard output as Lua source; a font choice as\n"
    "        { Font = \"Liberation Sans\", Size = 12, Bold = false, Italics = false,\n"
    "        Underline = false, StrikeOut = false, ColorDecimal = 0, ColorRed = 0,\n"
    "        ColorGreen = 0, ColorBlue = 0, ColorHex = \"000000\" } (keys in that order,\n"
    "        others after them, sorted), a cancelled dialog as nil. An error the\n"
    "        action raises is printed on standard error, and glyphhost exits with 1.\n"
    "        FACE and SIZE are one word each: quote a face with spaces, as in\n"
    "        show 'Times New Roman' 12; a third word is refused. Fewer than two\n"
    "        are passed as they are, so that they show the action's own error.\n"
    "\n"
    "    help FOLDER\n"
    "        Calls irPlg_ShowHelpForPlugin(FOLDER, NULL) and\n"
    "        irPlg_ShowHelpForAction(\"" GLYPHTROVE_SCRIPT_TABLE ".Show\", FOLDER, NULL) and prints what\n"
    "        each returned: 1 and the verb and path it handed to the shell when\n"
    "        FOLDER\\" GLYPHTROVE_HELP_FILE " exists, 0 when it does not. The path is the\n"
    "        folder as given with \\" GLYPHTROVE_HELP_FILE " behind it, as the module made\n"
    "        it. The shell opens the page with the program associated with .htm\n"
    "        files; when it reports that it cannot (no such program, as in a bare\n"
    "        Wine prefix), a line on standard error says what it reported (exit 7).\n"
    "\n"
    "ARGUMENTS\n"
    "    FACE and SIZE are each read as a script author writes a value:\n"
    "        nil, true, false      nil and the booleans\n"
    "        {}                    an empty table\n"
    "        12, -3, 10.5, 1e3     numbers (decimal numerals)\n"
    "        \"12\", 'Arial'         strings, with Lua's escapes (\\n, \\\", \\0, \\ddd ...)\n"
    "        anything else         that text as a string, so `show Arial 12` works\n"
    "    The shell takes away one level of quotes: write '\"12\"' for the string \"12\",\n"
    "    and '\"nil\"' for the string nil. An argument after -- is never an option.\n"
    "\n"
    "    The command line is the terminal's text. glyphhost hands FACE, the face\n"
    "    of --answer and the paths to the module and to Windows in the system's\n"
    "    ANSI code page (the code page of Windows' 8-bit texts: 1252 in Western\n"
    "    Europe and the Americas, 932 in Japan), the one a script's texts are in;\n"
    "    a text with a character that code page lacks is refused (exit 2). In a\n"
    "    quoted string, \\ddd is one byte of the text in that code page. What\n"
    "    glyphhost prints is UTF-8 (on a console, its characters), the module's\n"
    "    texts converted from the ANSI code page.\n"
    "\n"
    "OPTIONS\n"
    "    --module PATH      the module to load (also for info and help)\n"
    "    --host-exe PATH    info: the host application's executable to match the\n"
    "                       module's C run-time against\n"
    "    --answer ITEMS     answer the font dialog: OK after choosing what ITEMS say,\n"
    "                       comma-separated items of\n"
    "                           face=NAME  size=POINTS  underline  strikeout\n"
    "                           (POINTS as the size box takes it: 14, 10.5)\n"
    "                           style=regular|italic|bold|bold-italic\n"
    "                           color=NAME (a name of the dialog's colour list: blue, red...)\n"
    "                       faces and colours in any case, as the dialog's lists take\n"
    "                       them; an empty ITEMS confirms the preset. What the dialog\n"
    "                       does not list cancels it, with the reason (exit status 4)\n"
    "    --cancel           answer the font dialog with Cancel\n"
    "    --screenshot FILE.png\n"
    "                       save a PNG picture of the dialog as it opened, before it\n"
    "                       is answered (a name that does not end in .png is refused)\n"
    "    --help             print this text\n"
    "    Without --answer or --cancel the dialog is the user's to answer, unless\n"
    "    nobody can see it (GLYPHTROVE_HEADLESS, below).\n"
    "\n"
    "ENVIRONMENT\n"
    "    GLYPHTROVE_HEADLESS\n"
    "        When set (to anything but the empty text), the dialog opens on a display\n"
    "        that nobody sees. Without --answer or --cancel it is then answered with\n"
    "        Cancel, as --cancel does, and a line on standard error says so, so that\n"
    "        show never waits for an answer that cannot come. scripts/wine-run sets it\n"
    "        when it runs the program on an Xvfb display of its own (no DISPLAY set).\n"
    "    GLYPHHOST_MANUAL\n"
    "        The command that prints this text, which a wrong command line names\n"
    "        (default: glyphhost --help). scripts/glyphhost, which runs glyphhost under\n"
    "        Wine and has a --help of its own, sets it to scripts/glyphhost show --help.\n"
    "\n"
    "EXIT STATUS\n"
    "    0   success (show: the action returned; help: both exports returned 1 and\n"
    "        the shell reported no failure)\n"
    "    1   show: the action raised an error\n"
    "    2   the command line is wrong, or has a text the ANSI code page cannot hold\n"
    "    3   the module is missing, is not a 32-bit Windows DLL, could not be loaded,\n"
    "        or lacks an export\n"
    "    4   the host could not do its part: a metadata query broke its contract, the\n"
    "        lookup of " GLYPHTROVE_SCRIPT_TABLE ".Show failed, the dialog could not be answered as\n"
    "        asked, its picture could not be saved, or the result could not be\n"
    "        written to standard output (standard error says why)\n"
    "    5   help: an export returned 0 (no " GLYPHTROVE_HELP_FILE " in FOLDER)\n"
    "    6   info --host-exe: the host executable is no 32-bit Windows program, or it\n"
    "        and the module do not share one C run-time\n"
    "    7   help: both exports returned 1, but the shell reported that it could not\n"
    "        open the page (standard error says what it reported)\n"
    "    70  a Lua error outside any protected call (never expected)\n"
    "\n"
    "EXAMPLES\n"
    "    glyphhost info\n"
    "    glyphhost info " GLYPHTROVE_MODULE_FILE " --host-exe 'C:\\Program Files\\Host\\Host.exe'\n"
    "    glyphhost show Arial 12\n"
    "    glyphhost show --answer 'face=Liberation Serif,size=14,style=bold,color=blue' Arial 12\n"
    "    glyphhost show 'Times New Roman' 12 --answer size=10.5\n"
    "    glyphhost show --cancel '\"Arial\"' 10.5\n"
    "    glyphhost show nil 12          (prints the action's argument error)\n";

// Whether text names each field of a font choice as "NAME = ", in the order
// the action sets them (font_choice.h), as FormatValue prints them.
constexpr bool NamesTheFieldsInOrder(const char* text)
{
    // This position is not reset between names: each search goes on from just behind the start of
    // the last match, and that is what checks the order. A name that stands only before the
    // previous one is not found.
    const char* at = text;
    for (const char* name : FontChoiceFieldNames) {
        bool found = false;
        for (; *at != '\0' && !found; at++) {
            int i = 0;
            while (name[i] != '\0' && at[i] == name[i])
                i++;
            // In "{ Font = " the match is at the F: a space before it, the whole name, then " =".
            // The space before keeps a name from matching the end of a longer word. The test
            // against text comes before at[-1], as reading in front of the array would stop the
            // compile-time evaluation.
            found = name[i] == '\0' && at[i] == ' ' && at[i + 1] == '=' && at != text && at[-1] == ' ';
        }
        if (!found)
            return false;
    }
    return true;
}
// Renaming, adding or reordering a field in FontChoiceFieldNames stops the build until the manual
// follows. The values shown beside the names are not compared.
static_assert(NamesTheFieldsInOrder(Usage), "the manual's font choice shows the result's fields in their order");

// A wrong command line; what() is UTF-8, in the command line's own words.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prints text of the ANSI code page (the module's, Windows' and glyphhost's
// own, which is ASCII) in the terminal's characters.
template <typename... Arguments>
void Print(std::FILE* stream, const char* format, Arguments... arguments)
{
    // The first call only measures: with no buffer, snprintf returns the length without the
    // closing zero. Arguments go through C varargs, so strings must be passed as c_str(). They
    // must be in the ANSI code page too: text that is already UTF-8 would be converted a second
    // time and belongs in WriteTerminalText.
    const int length = std::snprintf(nullptr, 0, format, arguments...);
    if (length <= 0)
        return;
    // One more than the length, for the zero that snprintf writes; the string built from the
    // buffer leaves it out again.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    (void)std::snprintf(text.data(), text.size(), format, arguments...);
    WriteTerminalText(stream, Utf8FromAnsi(std::string(text.data(), static_cast<size_t>(length))));
}

// Cuts at the last separator of either kind: "C:\tools\glyphhost.exe" gives "C:\tools", without a
// trailing backslash, so callers add their own. A bare file name gives ".", the current folder.
std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A folder of that name does not count as a file, and a path whose attributes cannot be read
// counts as missing, whatever the reason.
bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// GLYPHTROVE_HEADLESS set: the dialog is on a display that no person sees.
bool NobodyCanSeeTheDialog()
{
    const char* headless = std::getenv("GLYPHTROVE_HEADLESS");
    // A variable that is set but empty counts as unset. The value itself is not read, so "0"
    // switches this on like any other text.
    return headless != nullptr && *headless != '\0';
}

// True when path ends in .png, in any case.
bool HasPngExtension(const std::string& path)
{
    // The length test comes first, because the pointer to the last four characters would otherwise
    // lie before the start of a shorter name.
    return path.size() >= 4 && lstrcmpiA(path.c_str() + path.size() - 4, ".png") == 0;
}

// Used when the command line names no module. The file beside the program wins over the one in the
// build tree; when neither exists, the ModuleError ends as exit status 3 in RunCommandLine.
std::string DefaultModulePath()
{
    char self[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    // The string takes its length from the call's result. If that is 0, the text is empty and
    // DirectoryOf turns it into ".", so the search goes on from the current folder.
    const std::string folder = DirectoryOf(std::string(self, length));
    const std::string beside = folder + "\\" GLYPHTROVE_MODULE_FILE;
    // The build tree's module, by the path from glyphhost's folder to the
    // module's that the build gives in forward slashes, named without the
    // ".." of that path.
    std::string built = folder + "\\" GLYPHHOST_BUILT_MODULE_FOLDER "\\" GLYPHTROVE_MODULE_FILE;
    for (char& c : built)
        if (c == '/')
            c = '\\';
    // Both candidates are worked out before either is tested, since the error at the end names the
    // two of them.
    built = FullPath(built);
    if (FileExists(beside))
        return beside;
    if (FileExists(built))
        return built;
    throw ModuleError(ModuleError::Kind::NotFound,
                      "no module given, and none at " + beside + " or " + built);
}

// Prints a text of CR LF separated lines, each indented.
void PrintIndented(const std::string& text)
{
    size_t start = 0;
    // With <= the part behind the last line end is printed too: an empty text gives one blank
    // line, and "a\r\n" gives "a" and a blank line. The loop still ends, because a last line
    // without a line end sets start to size + 1.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Print(stdout, "    %s\n", line.c_str());
        start = end + 1;
    }
}

// The parsed command line. An empty module, hostExe or screenshot means that the option was not
// given, so "--module=" falls back to the default module. operands and operandWords grow together
// and share their indexes, which RunShow relies on.
struct Options {
    std::string command;
    std::string module;
    std::string hostExe;
    // Kept apart from answerText because an empty text is a valid answer: it confirms the preset.
    bool answer = false;
    bool cancel = false;
    std::string answerText;
    std::string screenshot;
    // In the ANSI code page: show's as Lua values to read (AnsiLiteralFromWide).
    std::vector<std::string> operands;
    std::vector<std::string> operandWords;  // the same in UTF-8, as written
};

// Options start with "--" and may stand anywhere before a lone "--";
// everything else is an operand (a negative number such as -5 too). args
// begin with the command. Every text is taken into the ANSI code page, in
// which the module and Windows' 8-bit interfaces take it.
Options ParseCommandLine(const std::vector<std::wstring>& args)
{
    Options options;
    if (args.empty())
        throw UsageError("no command given");
    // The first word is the command whatever it looks like, so an option put before the command is
    // taken for the command's name and refused later by RunCommandLine.
    options.command = Utf8FromWide(args[0]);
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); i++) {
        const std::wstring& arg = args[i];
        // A word shorter than two characters or without the two dashes is an operand, and so is
        // every word after a lone "--". The lone "--" itself gets past this test and is handled
        // just below.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, L"--") != 0) {
            // The command is already known here, so the conversion can depend on it: show's
            // operands are later read as Lua literals, while those of the other commands are plain
            // paths.
            options.operands.push_back(options.command == "show" ? AnsiLiteralFromWide(arg) : AnsiFromWide(arg));
            options.operandWords.push_back(Utf8FromWide(arg));
            continue;
        }
        if (arg == L"--") {
            optionsEnded = true;
            continue;
        }
        std::wstring wideName = arg, value;
        // hasValue tells "--answer=", which has an empty value, from "--answer", which takes the
        // next word. It also makes "--cancel=x" end as an unknown option, since --cancel takes no
        // value.
        bool hasValue = false;
        // Only the first equals sign splits the word: "--answer=face=Arial,size=14" gives the name
        // "--answer" and the value "face=Arial,size=14".
        const size_t equals = arg.find(L'=');
        if (equals != std::wstring::npos) {
            wideName = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        const std::string name = Utf8FromWide(wideName);
        // Gives the value behind the equals sign, or else the next word, moving the loop's index
        // past it. Call it once for an option, as a second call would swallow another word. The
        // next word is taken even when it starts with dashes: in "--answer --cancel" the text of
        // the answer is "--cancel".
        auto takeValue = [&]() {
            if (hasValue)
                return value;
            if (i + 1 >= args.size())
                throw UsageError(name + " needs a value");
            return args[++i];
        };
        if (name == "--module")
            options.module = AnsiFromWide(takeValue());
        else if (name == "--host-exe") {
            options.hostExe = AnsiFromWide(takeValue());
            // An empty path would look the same as no --host-exe at all, and info would leave out
            // the comparison that was asked for without a word.
            if (options.hostExe.empty())
                throw UsageError("--host-exe needs a path");
        }
        else if (name == "--answer") {
            options.answer = true;
            options.answerText = AnsiFromWide(takeValue());
        } else if (name == "--cancel" && !hasValue)
            options.cancel = true;
        else if (name == "--screenshot") {
            // The wide text is kept so that the refusal can quote the name as it was typed, in
            // UTF-8, rather than its ANSI form.
            const std::wstring path = takeValue();
            options.screenshot = AnsiFromWide(path);
            if (!HasPngExtension(options.screenshot))
                throw UsageError("--screenshot saves a PNG picture: the file name must end in .png, not \"" +
                                 Utf8FromWide(path) + "\"");
        }
        else
            throw UsageError("unknown option " + Utf8FromWide(arg) +
                             " (put -- before an argument that starts with --)");
    }
    // These checks wait for the end of the loop because options may come in any order. An option
    // given twice is not refused; for those with a value, the last one counts.
    if (options.answer && options.cancel)
        throw UsageError("--answer and --cancel exclude each other");
    if (options.command != "show" && (options.answer || options.cancel || !options.screenshot.empty()))
        throw UsageError("--answer, --cancel and --screenshot belong to show");
    if (options.command != "info" && !options.hostExe.empty())
        throw UsageError("--host-exe belongs to info");
    return options;
}

int RunInfo(const Options& options)
{
    // A module can be named as the operand or with --module, but not both ways at once, even when
    // the two are the same.
    if (options.operands.size() > 1 || (options.operands.size() == 1 && !options.module.empty()))
        throw UsageError("info takes one MODULE at most");
    const std::string path = !options.module.empty() ? options.module
                             : !options.operands.empty() ? options.operands[0]
                                                         : DefaultModulePath();
    // The module's texts, its version resource and the import tables are all read before the first
    // line is printed, so an exception from one of these reads leaves standard output empty
    // instead of cutting a report short.
    PluginModule module(path);
    const std::string name = module.PluginName();
    const std::string version = module.PluginVersion();
    const std::string author = module.AuthorInfo();
    const std::string lua = module.LuaVersion();
    const std::string xml = module.ActionXml();
    const VersionResource resource = ReadVersionResource(module.path());
    const std::vector<std::string> moduleCrts = CRuntimeDlls(ReadImportedDlls(module.path()));
    std::vector<std::string> hostCrts;
    if (!options.hostExe.empty()) {
        // Caught here because the same exception from the plug-in module means another exit
        // status. Left to RunCommandLine, an unreadable host program would be reported as a bad
        // module.
        try {
            hostCrts = CRuntimeDlls(ReadImportedDlls(options.hostExe));
        } catch (const ModuleError& e) {
            Print(stderr, "glyphhost: --host-exe: %s\n", e.what());
            return ExitRuntimeMismatch;
        }
    }
    // Without --host-exe the host's list is empty and the outcome means nothing, so each use of
    // match below first tests that a host program was given.
    const RuntimeMatch match = MatchRuntimes(moduleCrts, hostCrts);

    Print(stdout, "Module:          %s\n", module.path().c_str());
    Print(stdout, "Exports:         all %d resolved\n", ExportCount);
    Print(stdout, "Plugin name:     %s\n", name.c_str());
    Print(stdout, "Plugin version:  %s\n", version.c_str());
    Print(stdout, "Lua version:     %s (the host's Lua library: %s)\n", lua.c_str(), lua_version());
    // Only the first line carries the label. Later ones print 16 blanks and a space in its place,
    // which keeps their text in column 17 under the other values.
    const char* label = "Lua library:";
    for (const std::string& line : DescribeLuaLibrary(resource, lua)) {
        Print(stdout, "%-16s %s\n", label, line.c_str());
        label = "";
    }
    Print(stdout, "C run-time:      %s\n", RuntimeList(moduleCrts).c_str());
    if (!options.hostExe.empty()) {
        Print(stdout, "Host program:    %s\n", options.hostExe.c_str());
        Print(stdout, "Host run-time:   %s\n", RuntimeList(hostCrts).c_str());
        Print(stdout, "Run-time match:  %s: %s\n", match.agree ? "yes" : "NO", match.text.c_str());
    }
    Print(stdout, "Author info:\n");
    PrintIndented(author);
    if (!resource.present) {
        Print(stdout, "Version resource: none\n");
    } else {
        Print(stdout, "Version resource:\n");
        Print(stdout, "    %-18s %s\n", "FILEVERSION", resource.fileVersion.c_str());
        Print(stdout, "    %-18s %s\n", "PRODUCTVERSION", resource.productVersion.c_str());
        Print(stdout, "    %-18s %s\n", "FILEFLAGS", FileFlagsText(resource.fileFlags).c_str());
        // Two cases are told apart: an entry that has no value prints "(missing)", and one whose
        // value is an empty text prints "(empty)". The null test must come first, as the others
        // look through entry.second.
        for (const auto& entry : resource.strings)
            Print(stdout, "    %-18s %s\n", entry.first.c_str(),
                  !entry.second ? "(missing)" : entry.second->empty() ? "(empty)" : entry.second->c_str());
    }
    Print(stdout, "Action template (%u characters):\n", static_cast<unsigned>(xml.size()));
    PrintIndented(xml);
    // A mismatch is reported only after the whole report has been printed, so the reader still has
    // both run-time lists on standard output; the line on standard error and the status come on
    // top.
    if (!options.hostExe.empty() && !match.agree) {
        Print(stderr, "glyphhost: the module and %s do not share a C run-time: %s\n",
              options.hostExe.c_str(), match.text.c_str());
        return ExitRuntimeMismatch;
    }
    return ExitOk;
}

// What the module handed to the shell during one help export.
struct ShellCall {
    int calls = 0;
    std::string verb;
    std::string file;
    // ShellExecuteA's result as a number. It is a status and not a real module handle: above 32
    // means success, 32 or less is an error code.
    INT_PTR result = 0;
};
// Global because RecordShellExecute has the fixed signature of ShellExecuteA, with no parameter
// that could carry a place to write to. ReportHelpCall clears it before each export and reads it
// afterwards.
ShellCall LastShellCall;
// The function that stood in the module's import table before the hook. RunHelp stores it before
// it calls an export; the hook calls through it without a test for null.
decltype(&ShellExecuteA) RealShellExecute;

// Sits in the module's import table for ShellExecuteA: notes what the module
// asks for and passes it on to the shell, so that the page still opens.
HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                    LPCSTR directory, INT show)
{
    // The texts are copied, as they are printed only after the export has returned. Null pointers
    // become "(null)", because a std::string cannot be made from null. If one export calls the
    // shell more than once, calls counts them all and the other fields hold the last.
    LastShellCall.calls++;
    LastShellCall.verb = verb != nullptr ? verb : "(null)";
    LastShellCall.file = file != nullptr ? file : "(null)";
    HINSTANCE result = RealShellExecute(owner, verb, file, parameters, directory, show);
    LastShellCall.result = reinterpret_cast<INT_PTR>(result);
    return result;
}

// Why ShellExecute could not open a file, from its result (32 or less).
std::string ShellFailureText(INT_PTR result)
{
    // The shell's own codes are named here; the rest share their numbers with Windows' system
    // errors, such as 2 for a file not found, and go to SystemErrorText. 0 needs its own case,
    // because as a system error it would mean success.
    switch (result) {
    case SE_ERR_NOASSOC: return "no program is associated with this type of file";
    case SE_ERR_ASSOCINCOMPLETE: return "the file association is incomplete";
    case SE_ERR_DLLNOTFOUND: return "a library the associated program needs was not found";
    case SE_ERR_SHARE: return "a sharing violation";
    case SE_ERR_DDEBUSY: case SE_ERR_DDEFAIL: case SE_ERR_DDETIMEOUT: return "the DDE conversation failed";
    case 0: return "out of memory or resources";
    default: return SystemErrorText(static_cast<DWORD>(result));
    }
}

// Runs one help export and prints what it returned and what it handed to
// the shell. Its exit status: ExitHelpNotShown when it returned anything
// but 1, ExitShellFailed when the shell reported that it could not open
// the page, else ExitOk.
int ReportHelpCall(const char* name, const std::function<int()>& call, const std::string& page)
{
    // Cleared first, so that a call recorded for the previous export is not printed as this one's.
    LastShellCall = ShellCall();
    const int result = call();
    if (result != 1) {
        Print(stdout, "%s: %d (not shown: %s does not exist)\n", name, result, page.c_str());
        return ExitHelpNotShown;
    }
    // No call was recorded, so there is no shell result to judge, and the export's 1 alone decides
    // the status.
    if (LastShellCall.calls == 0) {
        Print(stdout, "%s: 1 (but the shell was not called)\n", name);
        return ExitOk;
    }
    Print(stdout, "%s: 1 (handed to the shell: %s \"%s\")\n", name, LastShellCall.verb.c_str(),
          LastShellCall.file.c_str());
    // 33 and up is success by ShellExecute's convention. A result of 31, no associated program,
    // falls through to the message and ExitShellFailed.
    if (LastShellCall.result > 32)
        return ExitOk;
    Print(stderr, "glyphhost: the shell could not open %s: %s (ShellExecuteA returned %d)\n",
          LastShellCall.file.c_str(), ShellFailureText(LastShellCall.result).c_str(),
          static_cast<int>(LastShellCall.result));
    return ExitShellFailed;
}

int RunHelp(const Options& options)
{
    if (options.operands.size() != 1)
        throw UsageError("help takes one FOLDER");
    PluginModule module(options.module.empty() ? DefaultModulePath() : options.module);
    // The hook has to be in place before the first export runs. ReplaceImport gives back the
    // function that was there, which RecordShellExecute needs to pass calls on.
    RealShellExecute = reinterpret_cast<decltype(&ShellExecuteA)>(ReplaceImport(
        module.handle(), "shell32.dll", "ShellExecuteA", reinterpret_cast<void*>(RecordShellExecute)));
    // Only a warning: the exports are still called, and their return values still count.
    if (RealShellExecute == nullptr)
        Print(stderr, "glyphhost: the module does not import ShellExecuteA: "
                                   "what it hands to the shell is not shown\n");
    const std::string& folder = options.operands[0];
    // The page the exports look for: the folder text with the file name
    // right behind it, as the host hands the folder over.
    const std::string page = folder + "\\" GLYPHTROVE_HELP_FILE;
    // Both exports run and print their line even when the first one fails; the status is chosen
    // afterwards. With 7 from the first and 5 from the second, the loop below tries 5 first and
    // returns it.
    const int plugin = ReportHelpCall(
        "irPlg_ShowHelpForPlugin", [&] { return module.exports().irPlg_ShowHelpForPlugin(folder.c_str(), nullptr); },
        page);
    const int action = ReportHelpCall(
        "irPlg_ShowHelpForAction",
        [&] { return module.exports().irPlg_ShowHelpForAction(GLYPHTROVE_SCRIPT_TABLE ".Show", folder.c_str(), nullptr); }, page);
    // A page that is not there outweighs a shell that could not open it.
    for (const int status : {ExitHelpNotShown, ExitShellFailed})
        if (plugin == status || action == status)
            return status;
    return ExitOk;
}

// An error value in UTF-8: a string as its text, anything else as Lua source.
std::string ErrorText(const Value& error)
{
    // A string error is shown bare, without the quotes that FormatValue would put around it. The
    // text returned is already UTF-8, so callers give it to WriteTerminalText and not to Print.
    return error.type == Value::Type::String ? Utf8FromAnsi(error.string) : FormatValue(Utf8Value(error));
}

// A loose test that only chooses the wording of a hint: "12", "-3" and "10.5" pass, but so does
// "1-2", while "1e3" does not.
bool LooksLikeANumber(const std::string& word)
{
    return !word.empty() && word.find_first_not_of("0123456789.-") == std::string::npos;
}

// The refusal of a third word, most often from a face with spaces that was
// not quoted: when the last word alone is a number, the hint quotes the
// words before it as the face.
std::string TooManyArgumentsText(const std::vector<std::string>& operands)
{
    // For the words Liberation Sans 12, face collects all but the last, and the hint reads show
    // 'Liberation Sans' 12. For Arial 12 14 a number stands before the last word, so joining would
    // give a nonsense face and the fixed example is used. The list must not be empty, since back()
    // is read; RunShow calls this with three words or more.
    std::string words, face;
    bool numberBeforeLast = false;
    for (size_t i = 0; i < operands.size(); i++) {
        words += (i ? " " : "") + operands[i];
        if (i + 1 < operands.size()) {
            face += (i ? " " : "") + operands[i];
            numberBeforeLast = numberBeforeLast || LooksLikeANumber(operands[i]);
        }
    }
    const std::string example = LooksLikeANumber(operands.back()) && !numberBeforeLast
                                    ? "show '" + face + "' " + operands.back()
                                    : "show 'Times New Roman' 12";
    return "show takes FACE and SIZE, but was given " + std::to_string(operands.size()) + " words: " + words +
           " (quote a face with spaces: " + example + ")";
}

// Arguments and the answer are read in full before the module is loaded, so a mistake on the
// command line is reported as such even when there is no module to load.
int RunShow(const Options& options)
{
    if (options.operands.size() > 2)
        throw UsageError(TooManyArgumentsText(options.operandWords));
    std::vector<Value> arguments;
    for (size_t i = 0; i < options.operands.size(); i++) {
        try {
            // A mistake is told in the word as written, which has the syntax of
            // the converted one (whose characters outside ASCII are escapes).
            (void)ParseArgumentLiteral(options.operandWords[i]);
            arguments.push_back(ParseArgumentLiteral(options.operands[i]));
        } catch (const std::invalid_argument& e) {
            throw UsageError(e.what());
        }
    }
    // Stays null when the user is to answer. DialogAnswering gets only the raw pointer, so this
    // owner is declared outside the block where that object lives and outlasts it.
    std::unique_ptr<dialogdriver::Answer> answer;
    if (options.answer) {
        try {
            answer.reset(new dialogdriver::Answer(ParseAnswerItems(options.answerText)));
        } catch (const std::invalid_argument& e) {
            // The answer's text was converted to the ANSI code page, and a message that quotes it
            // is in that code page too; UsageError carries UTF-8.
            throw UsageError("--answer: " + Utf8FromAnsi(e.what()));
        }
    } else if (options.cancel) {
        answer.reset(new dialogdriver::Answer);
        answer->confirm = false;
    } else if (NobodyCanSeeTheDialog()) {
        // Nobody can answer: the dialog is cancelled rather than left open for
        // ever, and said so when it opens (a call the action refuses opens none).
        answer.reset(new dialogdriver::Answer);
        answer->confirm = false;
        answer->whileOpen = [](HWND) {
            WriteTerminalText(stderr, "glyphhost: no display anyone can see (GLYPHTROVE_HEADLESS is set): "
                                      "the dialog is answered with Cancel; --answer ITEMS chooses\n");
        };
    }

    PluginModule module(options.module.empty() ? DefaultModulePath() : options.module);
    // Declared after module, so destroyed before it: the Lua state into which the module
    // registered its actions must go while the module is still there.
    ScriptState state;
    // A result other than 1 does not stop the run. The lookup in CallShow then shows whether the
    // action can be found.
    const int registered = state.RegisterActions(module);
    if (registered != 1)
        Print(stderr, "glyphhost: warning: irPlg_Action_RegisterActions returned %d\n", registered);

    CallOutcome outcome;
    std::string problem;
    int shown = 0;
    {
        // This object must exist before the call, because the dialog opens inside CallShow. Its
        // findings are copied out after the call and before the block ends, as they are gone with
        // it.
        DialogAnswering dialog(answer.get(), options.screenshot);
        outcome = state.CallShow(arguments);
        problem = dialog.Problem();
        shown = dialog.DialogsShown();
    }

    int code = ExitOk;
    switch (outcome.status) {
    case CallOutcome::Status::LookupFailed:
        WriteTerminalText(stderr, "glyphhost: cannot look up " GLYPHTROVE_SCRIPT_TABLE ".Show: " +
                                      ErrorText(outcome.error) + "\n");
        // Returns at once, passing over the notes about the dialog and the picture, which would
        // say nothing about a failed lookup.
        return ExitHost;
    case CallOutcome::Status::Raised:
        WriteTerminalText(stderr, ErrorText(outcome.error) + "\n");
        code = ExitActionRaised;
        break;
    case CallOutcome::Status::Returned:
        // An action that returns nothing is noted on standard error but remains a success. That
        // differs from returning nil, which is a value and prints a line of its own.
        if (outcome.results.empty())
            Print(stderr, "glyphhost: " GLYPHTROVE_SCRIPT_TABLE ".Show returned no value\n");
        for (const Value& result : outcome.results)
            WriteTerminalText(stdout, FormatValue(Utf8Value(result)) + "\n");
        break;
    }
    // The problem is always printed, but it sets the status only if the action itself succeeded:
    // after a raised error the status stays 1.
    if (!problem.empty()) {
        Print(stderr, "glyphhost: the dialog: %s\n", problem.c_str());
        if (code == ExitOk)
            code = ExitHost;
    } else if (!options.screenshot.empty() && shown == 0) {
        // A note only, with the status left as it is: an action that refuses its arguments opens
        // no dialog, and its own error has already set the status.
        Print(stderr, "glyphhost: no dialog was shown, so no picture was saved\n");
    }
    return code;
}

// The command that prints the manual, as whoever started glyphhost types it.
std::string ManualCommand()
{
    const char* command = std::getenv("GLYPHHOST_MANUAL");
    return command != nullptr && *command != '\0' ? command : "glyphhost --help";
}

int RunCommandLine(const std::vector<std::wstring>& args)
{
    // Looked for before anything is parsed, so --help works beside a wrong option and without a
    // command. It is found even where a value would stand, as in "--module --help", but not behind
    // a lone "--".
    for (size_t i = 0; i < args.size() && args[i] != L"--"; i++) {
        if (args[i] == L"--help" || args[i] == L"-h") {
            WriteTerminalText(stdout, Usage);
            return ExitOk;
        }
    }
    // The order of the handlers matters: UsageError is a std::exception too, and behind the
    // general handler it would lose its hint and its status 2. The first two messages are UTF-8
    // and are written directly; the others go through Print as ANSI text.
    try {
        const Options options = ParseCommandLine(args);
        if (options.command == "info")
            return RunInfo(options);
        if (options.command == "show")
            return RunShow(options);
        if (options.command == "help")
            return RunHelp(options);
        throw UsageError("unknown command \"" + options.command + "\"");
    } catch (const UsageError& e) {
        WriteTerminalText(stderr, std::string("glyphhost: ") + e.what() + "\nTry `" + ManualCommand() + "'.\n");
        return ExitUsage;
    } catch (const UnwritableText& e) {
        WriteTerminalText(stderr, std::string("glyphhost: ") + e.what() + "\nTry `" + ManualCommand() + "'.\n");
        return ExitUsage;
    } catch (const ModuleError& e) {
        Print(stderr, "glyphhost: %s\n", e.what());
        // BadAnswer, from a module that loaded but answered wrongly, counts as the host's failure
        // and gives 4; the other kinds give 3.
        return e.kind() == ModuleError::Kind::BadAnswer ? ExitHost : ExitModule;
    } catch (const std::exception& e) {
        Print(stderr, "glyphhost: %s\n", e.what());
        return ExitHost;
    }
}

// Standard output is buffered when it is a file or a pipe, so a full disk or
// a reader that has gone shows only here; a result that never arrived is no
// success.
int CheckResultWasWritten(int code)
{
    // The flush shows an error in what was still buffered, and ferror one from an earlier write,
    // which a successful flush would not repeat.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return code;
    Print(stderr, "glyphhost: could not write to standard output: %s\n", std::strerror(errno));
    // Only a success is changed, from 0 to 4. A status that already tells of a failure, such as 1
    // for a raised error, is kept.
    return code == ExitOk ? ExitHost : code;
}

}  // namespace

// The command line as Windows keeps it, in UTF-16: the characters the
// terminal gave, before any code page had a say.
int wmain(int argc, wchar_t** argv)
{
    // Plain line ends on both streams, whatever reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // argv + 1 leaves out the program's name. With nothing typed the list is empty, and
    // ParseCommandLine answers that with "no command given".
    return CheckResultWasWritten(RunCommandLine(std::vector<std::wstring>(argv + 1, argv + argc)));
}
