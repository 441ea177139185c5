// The two ways a test reaches Glyphtrove.Show: through the built module, as
// a host loads it, or in process, through the script library linked into the
// test program, whose module-level structures the test can then read
// (ChooserFont, ChooserRequest, ErrorText, the window lock's records). Either
// way a script's call finds the action in the global table Glyphtrove.
#ifndef GLYPHTROVE_SHOW_ROUTE_H
#define GLYPHTROVE_SHOW_ROUTE_H

#include <windows.h>
#include <commdlg.h>


#include "plugin_module.h"
#include "script_state.h"

namespace testsupport {

enum class Route { InProcess, ThroughModule };

// The built module (GLYPHTROVE_MODULE), loaded once for the test program and
// kept, as a host keeps it.
const glyphhost::PluginModule& BuiltModule();

// Stores the script table in state by route, and returns what the
// registration returned. The first registration in process runs the attach
// step's InitErrorText first, as loading the module does.
int RegisterShow(const glyphhost::ScriptState& state, Route route);

// What the last ChooseFontA call that the spy saw was given, read before the
// dialog opened.
struct ChooserCall {
    int calls = 0;
    const CHOOSEFONTA* requestAddress = nullptr;  // the caller's own structures
    const LOGFONTA* fontAddress = nullptr;
    CHOOSEFONTA request = {};
    LOGFONTA font = {};
    HWND processForeground = nullptr;  // the process's foreground window at the call
};
extern ChooserCall LastChooserCall;

// Routes the ChooseFontA calls of the route's chooser (the test program's
// import table in process, the module's otherwise) through the spy, which
// records each call in LastChooserCall and then shows the real dialog.
// Idempotent.
void SpyOnChooser(Route route);

}  // namespace testsupport

#endif
