// glyphhost: the plug-in's host, on the command line. See Usage below.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "answer_items.h"
#include "crt_imports.h"
#include "dialog_answer.h"
#include "host_callbacks.h"
#include "lua_value.h"
#include "plugin_module.h"
#include "script_state.h"

using namespace glyphhost;

namespace {

// Runs one plug-in command per process: main fills an Options from the command line, hands it to
// the handler for info, show or help, and returns the ExitCode that comes back. Failures outside a
// handler's own reach travel as exceptions, and main alone turns them into a message on standard
// error and a code. The show command depends on order: arguments are parsed first, then the module
// is loaded, its actions registered, the dialog answering set up and the action called. Standard
// output carries results, standard error diagnostics.
enum ExitCode {
    ExitOk = 0,
    ExitActionRaised = 1,
    ExitUsage = 2,
    ExitModule = 3,
    // Also the code for a std::exception that main knows no closer meaning for.
    ExitHost = 4,
    ExitHelpNotShown = 5,
    // Also returned when the host's executable cannot be read as a 32-bit image, not only when two
    // run-times were compared and differ.
    ExitRuntimeMismatch = 6,
};

// Printed with fputs, so a percent sign here needs no doubling. The option names, defaults and
// exit codes repeat what ParseCommandLine, DefaultModulePath and ExitCode hold; a change there has
// to be made here too.
const char Usage[] =
    "NAME\n"
    "    glyphhost - load the Glyphtrove plug-in the way its host application does\n"
    "\n"
    "SYNOPSIS\n"
    "    glyphhost info [MODULE] [--host-exe HOST.exe]\n"
    "    glyphhost show [--module PATH] [--answer ITEMS | --cancel] [--screenshot FILE.png]\n"
    "                   [--] [FACE SIZE [ARGUMENT...]]\n"
    "    glyphhost help [--module PATH] FOLDER\n"
    "    glyphhost --help\n"
    "\n"
    "DESCRIPTION\n"
    "    glyphhost loads a plug-in module (Glyphtrove.lmd) by path with LoadLibrary,\n"
    "    after checking from its headers that it is a 32-bit x86 Windows DLL, and\n"
    "    resolves its nine exports. For actions it opens a Lua state, sets the global\n"
    "    Debug = { GetSyntaxErrorString = f }, where f(message) returns\n"
    "    \"glyphhost syntax error: \" .. message, and calls irPlg_Action_RegisterActions.\n"
    "\n"
    "    MODULE and PATH default to Glyphtrove.lmd next to glyphhost.exe, then to\n"
    "    ..\\plugin\\Glyphtrove.lmd from there (the build tree).\n"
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
    "    show [OPTIONS] [FACE SIZE [ARGUMENT...]]\n"
    "        Calls Glyphtrove.Show(FACE, SIZE, ...) as a script does: looks it up\n"
    "        through the globals and calls it under lua_pcall. Each value returned\n"
    "        is printed on a line of standard output as Lua source; a font choice as\n"
    "        { Font = \"Liberation Sans\", Size = 12, Bold = false, Italics = false,\n"
    "        Underline = false, StrikeOut = false, ColorDecimal = 0, ColorRed = 0,\n"
    "        ColorGreen = 0, ColorBlue = 0, ColorHex = \"000000\" } (keys in that order,\n"
    "        others after them, sorted), a cancelled dialog as nil. An error the\n"
    "        action raises is printed on standard error, and glyphhost exits with 1.\n"
    "        The arguments are passed however many there are, so that fewer than\n"
    "        two show the action's own error.\n"
    "\n"
    "    help FOLDER\n"
    "        Calls irPlg_ShowHelpForPlugin(FOLDER, NULL) and\n"
    "        irPlg_ShowHelpForAction(\"Glyphtrove.Show\", FOLDER, NULL) and prints what\n"
    "        each returned: 1 when FOLDER\\Glyphtrove_Help.htm was handed to the shell.\n"
    "\n"
    "ARGUMENTS\n"
    "    Each ARGUMENT of show is read as a script author writes a value:\n"
    "        nil, true, false      nil and the booleans\n"
    "        {}                    an empty table\n"
    "        12, -3, 10.5, 1e3     numbers (decimal numerals)\n"
    "        \"12\", 'Arial'         strings, with Lua's escapes (\\n, \\\", \\0, \\ddd ...)\n"
    "        anything else         that text as a string, so `show Arial 12` works\n"
    "    The shell takes away one level of quotes: write '\"12\"' for the string \"12\",\n"
    "    and '\"nil\"' for the string nil. An argument after -- is never an option.\n"
    "\n"
    "OPTIONS\n"
    "    --module PATH      the module to load (also for info and help)\n"
    "    --host-exe PATH    info: the host application's executable to match the\n"
    "                       module's C run-time against\n"
    "    --answer ITEMS     answer the font dialog: OK after choosing what ITEMS say,\n"
    "                       comma-separated items of\n"
    "                           face=NAME  size=POINTS  underline  strikeout\n"
    "                           style=regular|italic|bold|bold-italic\n"
    "                           color=NAME (a name of the dialog's colour list: blue, red...)\n"
    "                       an empty ITEMS confirms the preset\n"
    "    --cancel           answer the font dialog with Cancel\n"
    "    --screenshot FILE  save a PNG picture of the dialog as it was shown\n"
    "    --help             print this text\n"
    "    Without --answer or --cancel the dialog is the user's to answer.\n"
    "\n"
    "ENVIRONMENT\n"
    "    GLYPHTROVE_HEADLESS\n"
    "        When set (to anything but the empty text) and neither --answer nor\n"
    "        --cancel is given, the dialog is answered with OK, keeping the preset:\n"
    "        nobody is there to answer it. (scripts/wine-run then runs the program on\n"
    "        an Xvfb display of its own.)\n"
    "\n"
    "EXIT STATUS\n"
    "    0   success (show: the action returned; help: both exports returned 1)\n"
    "    1   show: the action raised an error\n"
    "    2   the command line is wrong\n"
    "    3   the module is missing, is not a 32-bit Windows DLL, could not be loaded,\n"
    "        or lacks an export\n"
    "    4   the host could not do its part: a metadata query broke its contract, the\n"
    "        lookup of Glyphtrove.Show failed, or the dialog could not be answered\n"
    "    5   help: an export returned 0 (no help file in FOLDER)\n"
    "    6   info --host-exe: the host executable is no 32-bit Windows program, or it\n"
    "        and the module do not share one C run-time\n"
    "    70  a Lua error outside any protected call (never expected)\n"
    "\n"
    "EXAMPLES\n"
    "    glyphhost info\n"
    "    glyphhost info Glyphtrove.lmd --host-exe 'C:\\Program Files\\Host\\Host.exe'\n"
    "    glyphhost show Arial 12\n"
    "    glyphhost show --answer 'face=Liberation Serif,size=14,style=bold,color=blue' Arial 12\n"
    "    glyphhost show --cancel '\"Arial\"' 10.5\n"
    "    glyphhost show nil 12          (prints the action's argument error)\n";

// A wrong command line, which ends in exit code 2. It is a runtime_error and so also a
// std::exception: main has to catch it before the general handler, which would return ExitHost.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text before the last slash of either kind: C:\tools\glyphhost.exe gives C:\tools. A bare
// file name gives ".", so that a path built by appending a backslash and a name still points into
// the current directory.
std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A folder of that name does not count, and neither does a path whose attributes cannot be read,
// whatever the reason.
bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Throws when it finds no module, so callers evaluate it only when the command line names none;
// main turns that error into ExitModule.
std::string DefaultModulePath()
{
    char self[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    const std::string folder = DirectoryOf(std::string(self, length));
    const std::string beside = folder + "\\Glyphtrove.lmd";
    const std::string built = folder + "\\..\\plugin\\Glyphtrove.lmd";
    // The module next to the program wins over the one in the build tree when both exist.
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
    // The bound is inclusive, so an empty text still prints one indented empty line, and a text
    // that ends with a line feed prints an empty last line. For "a\n", start goes 0, 2, 3: the
    // pass at 2 prints the empty line and 3 ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::printf("    %s\n", line.c_str());
        start = end + 1;
    }
}

// The command line as parsed. An empty string stands for an option that was not given, except for
// answerText, which has its own flag.
struct Options {
    std::string command;
    // When empty, info falls back to its operand and then to DefaultModulePath; show and help go
    // straight to the default.
    std::string module;
    std::string hostExe;
    // Kept apart from answerText because an empty ITEMS is a valid answer: it confirms the preset.
    bool answer = false;
    bool cancel = false;
    std::string answerText;
    std::string screenshot;
    // In command-line order. Their number is checked by the command that runs, not by the parser:
    // one MODULE at most for info, exactly one FOLDER for help, as many as given for show.
    std::vector<std::string> operands;
};

// Options start with "--" and may stand anywhere before a lone "--";
// everything else is an operand (a negative number such as -5 too).
Options ParseCommandLine(int argc, char** argv)
{
    Options options;
    if (argc < 2)
        throw UsageError("no command given");
    // Taken as it stands, even if it looks like an option, so options have to follow the command.
    // Whether the command exists is checked later, in main.
    options.command = argv[1];
    bool optionsEnded = false;
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        // A single dash does not make an option, so -5 and -x land here as operands. After a lone
        // "--" everything does, a second "--" included.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            options.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        // Splits at the first equals sign only: --answer=face=Arial,size=12 gives the name
        // --answer and the value face=Arial,size=12.
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        // Gives the text after the equals sign, or else consumes the next argument by advancing
        // the loop's own i, so call it once per option at most. The next argument is taken
        // whatever it looks like: --screenshot --cancel names a file called --cancel.
        auto takeValue = [&]() {
            if (hasValue)
                return value;
            if (i + 1 >= argc)
                throw UsageError(name + " needs a value");
            return std::string(argv[++i]);
        };
        // An option given twice keeps its last value. --cancel takes no value, so --cancel=yes
        // falls through to the unknown-option error.
        if (name == "--module")
            options.module = takeValue();
        else if (name == "--host-exe") {
            options.hostExe = takeValue();
            // RunInfo reads an empty hostExe as "no comparison asked for", so an empty path has to
            // be refused here or the check would be skipped silently.
            if (options.hostExe.empty())
                throw UsageError("--host-exe needs a path");
        }
        else if (name == "--answer") {
            options.answer = true;
            options.answerText = takeValue();
        } else if (name == "--cancel" && !hasValue)
            options.cancel = true;
        else if (name == "--screenshot")
            options.screenshot = takeValue();
        else
            throw UsageError("unknown option " + arg + " (put -- before an argument that starts with --)");
    }
    // These checks wait until the loop is done because options may come in any order.
    if (options.answer && options.cancel)
        throw UsageError("--answer and --cancel exclude each other");
    // An unknown command combined with one of these options is reported here, before main gets to
    // look at the command.
    if (options.command != "show" && (options.answer || options.cancel || !options.screenshot.empty()))
        throw UsageError("--answer, --cancel and --screenshot belong to show");
    if (options.command != "info" && !options.hostExe.empty())
        throw UsageError("--host-exe belongs to info");
    return options;
}

// Gathers the module's answers, its version resource and the import tables before printing the
// first line, so an error from those reads leaves no half-written report on standard output.
int RunInfo(const Options& options)
{
    // The operand and --module both name the module, so giving the two together is refused rather
    // than one being preferred.
    if (options.operands.size() > 1 || (options.operands.size() == 1 && !options.module.empty()))
        throw UsageError("info takes one MODULE at most");
    const std::string path = !options.module.empty() ? options.module
                             : !options.operands.empty() ? options.operands[0]
                                                         : DefaultModulePath();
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
        // Caught here because main would turn a ModuleError into ExitModule and so blame the
        // plug-in for a fault in the host's file.
        try {
            hostCrts = CRuntimeDlls(ReadImportedDlls(options.hostExe));
        } catch (const ModuleError& e) {
            (void)std::fprintf(stderr, "glyphhost: --host-exe: %s\n", e.what());
            return ExitRuntimeMismatch;
        }
    }
    // Without --host-exe the host list is empty and the verdict means nothing; the uses of match
    // below are all guarded by hostExe being given.
    const RuntimeMatch match = MatchRuntimes(moduleCrts, hostCrts);

    std::printf("Module:          %s\n", module.path().c_str());
    std::printf("Exports:         all 9 resolved\n");
    std::printf("Plugin name:     %s\n", name.c_str());
    std::printf("Plugin version:  %s\n", version.c_str());
    std::printf("Lua version:     %s (the host's Lua library: %s)\n", lua.c_str(), lua_version());
    // Only the first line carries the label. The padding to 16 and the space after it put the text
    // in column 17, in line with the fields above.
    const char* label = "Lua library:";
    for (const std::string& line : DescribeLuaLibrary(resource, lua)) {
        std::printf("%-16s %s\n", label, line.c_str());
        label = "";
    }
    std::printf("C run-time:      %s\n", RuntimeList(moduleCrts).c_str());
    if (!options.hostExe.empty()) {
        std::printf("Host program:    %s\n", options.hostExe.c_str());
        std::printf("Host run-time:   %s\n", RuntimeList(hostCrts).c_str());
        std::printf("Run-time match:  %s: %s\n", match.agree ? "yes" : "NO", match.text.c_str());
    }
    std::printf("Author info:\n");
    PrintIndented(author);
    if (!resource.present) {
        std::printf("Version resource: none\n");
    } else {
        std::printf("Version resource:\n");
        std::printf("    %-18s %s\n", "FILEVERSION", resource.fileVersion.c_str());
        std::printf("    %-18s %s\n", "PRODUCTVERSION", resource.productVersion.c_str());
        std::printf("    %-18s %s\n", "FILEFLAGS", FileFlagsText(resource.fileFlags).c_str());
        // A string absent from the resource and one that is present but empty are told apart, so
        // the test for absence comes before the value is looked at.
        for (const auto& entry : resource.strings)
            std::printf("    %-18s %s\n", entry.first.c_str(),
                        !entry.second ? "(missing)" : entry.second->empty() ? "(empty)" : entry.second->c_str());
    }
    // The count includes the carriage returns that PrintIndented drops, so it can exceed what is
    // seen below.
    std::printf("Action template (%u characters):\n", static_cast<unsigned>(xml.size()));
    PrintIndented(xml);
    // The full report is printed even on a mismatch; the exit code then lets a script notice it. A
    // module on msvcr71.dll and a host on msvcrt.dll, for example, end here with 6.
    if (!options.hostExe.empty() && !match.agree) {
        (void)std::fprintf(stderr, "glyphhost: the module and %s do not share a C run-time: %s\n",
                     options.hostExe.c_str(), match.text.c_str());
        return ExitRuntimeMismatch;
    }
    return ExitOk;
}

// Needs no Lua state. Both exports are called even if the first fails, so that the output shows
// each result; any return other than 1 counts as not shown.
int RunHelp(const Options& options)
{
    if (options.operands.size() != 1)
        throw UsageError("help takes one FOLDER");
    PluginModule module(options.module.empty() ? DefaultModulePath() : options.module);
    const std::string& folder = options.operands[0];
    const int plugin = module.exports().irPlg_ShowHelpForPlugin(folder.c_str(), nullptr);
    const int action = module.exports().irPlg_ShowHelpForAction("Glyphtrove.Show", folder.c_str(), nullptr);
    std::printf("irPlg_ShowHelpForPlugin: %d (%s)\n", plugin, plugin == 1 ? "shown" : "not shown");
    std::printf("irPlg_ShowHelpForAction: %d (%s)\n", action, action == 1 ? "shown" : "not shown");
    return plugin == 1 && action == 1 ? ExitOk : ExitHelpNotShown;
}

// A Lua error value can be of any type. A string is printed raw, without the quotes and escapes
// that FormatValue would give it as Lua source.
std::string ErrorText(const Value& error)
{
    return error.type == Value::Type::String ? error.string : FormatValue(error);
}

// Everything on the command line is parsed before the module is loaded, so a mistyped argument
// ends with ExitUsage whether or not a module is there.
int RunShow(const Options& options)
{
    std::vector<Value> arguments;
    for (const std::string& operand : options.operands) {
        try {
            arguments.push_back(ParseArgumentLiteral(operand));
        } catch (const std::invalid_argument& e) {
            // Left as invalid_argument, the error would reach main's general handler and end with
            // ExitHost instead of ExitUsage.
            throw UsageError(e.what());
        }
    }
    // Null means that the user answers the dialog. It is declared before dialog, which is given
    // the raw pointer, and so outlives it on each way out.
    std::unique_ptr<AnswerItems> answer;
    if (options.answer) {
        try {
            answer.reset(new AnswerItems(ParseAnswerItems(options.answerText)));
        } catch (const std::invalid_argument& e) {
            throw UsageError(std::string("--answer: ") + e.what());
        }
    } else if (options.cancel) {
        answer.reset(new AnswerItems);
        answer->confirm = false;
    } else {
        // Consulted only when neither --answer nor --cancel was given; a variable set to the empty
        // text counts as unset.
        const char* headless = std::getenv("GLYPHTROVE_HEADLESS");
        if (headless != nullptr && *headless != '\0')
            answer.reset(new AnswerItems);  // nobody to answer: OK, keeping the preset
    }

    PluginModule module(options.module.empty() ? DefaultModulePath() : options.module);
    // Declared after module and therefore destroyed before it, so the state in which the module
    // registered its actions does not outlive the module object.
    ScriptState state;
    const int registered = state.RegisterActions(module);
    // Only a warning: the call is still tried, and if the action is really not there, the lookup
    // reports it.
    if (registered != 1)
        (void)std::fprintf(stderr, "glyphhost: warning: irPlg_Action_RegisterActions returned %d\n", registered);

    // Has to be in place before CallShow, because the dialog opens and closes inside that call.
    // Held by pointer so that it can be built inside the try block and ended early.
    std::unique_ptr<DialogAnswering> dialog;
    try {
        dialog.reset(new DialogAnswering(answer.get(), options.screenshot));
    } catch (const std::runtime_error& e) {
        (void)std::fprintf(stderr, "glyphhost: %s\n", e.what());
        return ExitHost;
    }
    const CallOutcome outcome = state.CallShow(arguments);
    // Both are read before the reset below, which destroys the object that knows them.
    const std::string problem = dialog->Problem();
    const int shown = dialog->DialogsShown();
    dialog.reset();

    int code = ExitOk;
    switch (outcome.status) {
    case CallOutcome::Status::LookupFailed:
        (void)std::fprintf(stderr, "glyphhost: cannot look up Glyphtrove.Show: %s\n", ErrorText(outcome.error).c_str());
        // Leaves at once: the action never ran, so there is no dialog result worth reporting.
        return ExitHost;
    case CallOutcome::Status::Raised:
        (void)std::fprintf(stderr, "%s\n", ErrorText(outcome.error).c_str());
        // Does not return yet, so that a dialog problem, often the cause of the error, is still
        // reported below.
        code = ExitActionRaised;
        break;
    case CallOutcome::Status::Returned:
        // Returning nothing is noted but is no failure; the exit code stays 0.
        if (outcome.results.empty())
            (void)std::fprintf(stderr, "glyphhost: Glyphtrove.Show returned no value\n");
        for (const Value& result : outcome.results)
            std::printf("%s\n", FormatValue(result).c_str());
        break;
    }
    // An error raised by the action outranks a dialog problem: with both, the code stays 1, and
    // only a call that returned normally becomes 4. A picture asked for when no dialog appeared
    // gives a notice and leaves the code alone.
    if (!problem.empty()) {
        (void)std::fprintf(stderr, "glyphhost: the dialog: %s\n", problem.c_str());
        if (code == ExitOk)
            code = ExitHost;
    } else if (!options.screenshot.empty() && shown == 0) {
        (void)std::fprintf(stderr, "glyphhost: no dialog was shown, so no picture was saved\n");
    }
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    // Plain line ends on both streams, whatever reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Runs before parsing, so help is printed even if the rest of the line is wrong. It stops at a
    // lone "--", which lets show -- --help pass that text to the action.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            (void)std::fputs(Usage, stdout);
            return ExitOk;
        }
    }
    // The handlers go from special to general; std::exception has to stay last or it would take
    // the errors that have codes of their own.
    try {
        const Options options = ParseCommandLine(argc, argv);
        if (options.command == "info")
            return RunInfo(options);
        if (options.command == "show")
            return RunShow(options);
        if (options.command == "help")
            return RunHelp(options);
        throw UsageError("unknown command \"" + options.command + "\"");
    } catch (const UsageError& e) {
        (void)std::fprintf(stderr, "glyphhost: %s\nTry `glyphhost --help'.\n", e.what());
        return ExitUsage;
    } catch (const ModuleError& e) {
        (void)std::fprintf(stderr, "glyphhost: %s\n", e.what());
        // BadAnswer is set apart from the other kinds: the module was found and loaded, but a
        // query to it went wrong, which Usage lists under 4 and not 3.
        return e.kind() == ModuleError::Kind::BadAnswer ? ExitHost : ExitModule;
    } catch (const std::exception& e) {
        (void)std::fprintf(stderr, "glyphhost: %s\n", e.what());
        return ExitHost;
    }
}
