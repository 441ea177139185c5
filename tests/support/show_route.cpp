/*
 * Registers the script table by either route and puts a spy in front of ChooseFontA. SpyOnChooser
 * looks up the real function and then patches the import table of the chosen route. From then on
 * ChooseFontSpy records each call in LastChooserCall and passes it on.
 */
#include "show_route.h"

#include "error_report.h"
#include "registration.h"
#include "test_support.h"

namespace testsupport {

const glyphhost::PluginModule& BuiltModule()
{
    static const glyphhost::PluginModule module(ModulePath());
    return module;
}

int RegisterShow(const glyphhost::ScriptState& state, Route route)
{
    if (route == Route::ThroughModule)
        return state.RegisterActions(BuiltModule());
    static const bool attached = [] {
        InitErrorText();
        return true;
    }();
    (void)attached;
    RegisterScriptTable(state.get());
    return 1;
}

ChooserCall LastChooserCall;

namespace {

decltype(&ChooseFontA) RealChooseFont;

BOOL WINAPI ChooseFontSpy(CHOOSEFONTA* request)
{
    LastChooserCall.calls++;
    LastChooserCall.requestAddress = request;
    LastChooserCall.fontAddress = request != nullptr ? request->lpLogFont : nullptr;
    // Copied before the real call, because the dialog writes the user's choice back into these
    // structures.
    if (request != nullptr)
        LastChooserCall.request = *request;
    if (request != nullptr && request->lpLogFont != nullptr)
        LastChooserCall.font = *request->lpLogFont;
    LastChooserCall.processForeground = ProcessForegroundWindow();
    return RealChooseFont(request);
}

}  // namespace

void SpyOnChooser(Route route)
{
    // Taken from the DLL's exports, which the import patch leaves alone, and before patching,
    // since the spy calls through this pointer.
    if (RealChooseFont == nullptr)
        RealChooseFont = reinterpret_cast<decltype(&ChooseFontA)>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("comdlg32.dll"), "ChooseFontA")));
    // A second patch of the same table puts the spy where the spy is: nothing changes.
    const HMODULE importer = route == Route::InProcess ? nullptr : BuiltModule().handle();
    PatchImport(importer, "comdlg32.dll", "ChooseFontA", reinterpret_cast<void*>(ChooseFontSpy));
}

}  // namespace testsupport
