// Row 1: Glyphtrove.Show around the font dialog, against the bare ChooseFontA.
#include "bench_rows.h"

#include <windows.h>
#include <commdlg.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "build_info.h"
#include "dialog_driver.h"
#include "plugin_module.h"
#include "script_state.h"
#include "test_support.h"

namespace bench {

// Times a full round trip of the font dialog twice, once through the script state's Show and once
// through a bare ChooseFontA with the same preset. Registration has to succeed first, because the
// timed calls go through the script state, and one ScopedAnswer stays alive across both sides to
// confirm each dialog. Compare interleaves the two lambdas, and the counts and preset seen by the
// driver are checked before the result is reported against a target of 1.05.
void BenchDialog(const Options& options, glyphhost::PluginModule& module)
{
    glyphhost::ScriptState state;
    if (state.RegisterActions(module) != 1)
        Fail("irPlg_Action_RegisterActions did not return 1");
    const std::vector<glyphhost::Value> arguments = {glyphhost::Value::String(PresetFace),
                                                     glyphhost::Value::Number(PresetPoints)};

    // The bare call: the same flags and preset, prepared once; the LOGFONT is
    // reset before every call because the dialog writes the choice into it.
    LOGFONTA preset = {};
    std::strcpy(preset.lfFaceName, PresetFace);
    // A negative height asks for the character height, not the cell height. At 96 dpi, 12 points
    // give MulDiv(12, 96, 72) = 16, so -16.
    preset.lfHeight = -MulDiv(PresetPoints, testsupport::DisplayDpi(), 72);
    const HWND owner = testsupport::ProcessForegroundWindow();
    LOGFONTA font;
    CHOOSEFONTA request;

    dialogdriver::Answer answer;
    answer.confirm = true;
    dialogdriver::ScopedAnswer driver(answer);

    // Both counters include the warm-up. With the default 31 runs and 4 reps each side makes 2 +
    // 31 * 4 = 126 calls, so the driver must have answered 252 dialogs.
    int moduleCalls = 0, bareCalls = 0;
    auto throughModule = [&] {
        const glyphhost::CallOutcome outcome = state.CallShow(arguments);
        moduleCalls++;
        if (outcome.status != glyphhost::CallOutcome::Status::Returned || outcome.results.size() != 1 ||
            outcome.results[0].type != glyphhost::Value::Type::Table)
            Fail(GLYPHTROVE_SCRIPT_TABLE ".Show did not return a table");
        testsupport::PumpMessages();
    };
    auto bare = [&] {
        font = preset;
        std::memset(&request, 0, sizeof request);
        request.lStructSize = sizeof request;
        request.hwndOwner = owner;
        request.lpLogFont = &font;
        request.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
        // Counted before the outcome is known, so a call that is not confirmed still enters the
        // total.
        bareCalls++;
        if (!ChooseFontA(&request))
            Fail("the bare ChooseFontA was not confirmed");
        testsupport::PumpMessages();
    };
    Result result = Compare(options, options.reps, 2, throughModule, bare);
    if (driver.dialogsAnswered() != moduleCalls + bareCalls)
        Fail("the driver answered " + std::to_string(driver.dialogsAnswered()) + " dialogs of " +
             std::to_string(moduleCalls + bareCalls));
    if (!driver.observed().error.empty())
        Fail("dialog driver: " + driver.observed().error);
    if (driver.observed().face != PresetFace || driver.observed().size != std::to_string(PresetPoints))
        Fail("the dialog opened on \"" + driver.observed().face + "\" " + driver.observed().size +
             ", not on the preset");
    result.note = "preset \"" + driver.observed().face + "\" " + driver.observed().size + " pt";
    Report(result, "1. Show around the font dialog",
           GLYPHTROVE_SCRIPT_TABLE ".Show(\"Liberation Sans\", 12) through the host stand-in, answered OK at once",
           "ChooseFontA, Flags 0x143, same LOGFONT preset, answered OK at once", 1.05);
}

}  // namespace bench
