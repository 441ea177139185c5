// Shared pieces of the reliability suite: its command-line options, a spy on
// ChooseFontA, and calls of Glyphtrove.Show in-process and through the module.
#ifndef GLYPHTROVE_RELIABILITY_H
#define GLYPHTROVE_RELIABILITY_H

#include <windows.h>
#include <commdlg.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_callbacks.h"
#include "lua_c_api.h"
#include "lua_value.h"

namespace reliability {

// Options read before GoogleTest's own (see reliability_main.cpp).
struct Options {
    long long cases = 2500;       // random argument lists
    uint64_t seed = 20260101;
    long long onlyCase = -1;      // >= 0: run just this case of the seed
    int shard = 1, shards = 1;    // run the shard-th of shards equal runs of the cases
    int moduleShare = 8;          // one case in this many goes through the DLL
    int memoryDialogs = 200;      // confirmed and as many cancelled dialogs
    long long memoryRejected = 100000;
    std::string memoryReport;     // file for the memory figures (markdown rows)
};
extern Options options;

// What the last ChooseFontA call was given, read before the dialog opened.
struct ChooserCall {
    int calls = 0;
    const CHOOSEFONTA* requestAddress = nullptr;
    const LOGFONTA* fontAddress = nullptr;
    CHOOSEFONTA request = {};
    LOGFONTA font = {};
    HWND processForeground = nullptr;  // the process's foreground window at the call
};
extern ChooserCall LastChooserCall;

// Routes importer's ChooseFontA (NULL: this program's) through the spy,
// which records the call and then shows the real dialog. Idempotent.
void InstallChooserSpy(HMODULE importer);

// The display's LOGPIXELSY.
int DisplayDpi();

// A snapshot of memory that must not change: bytes [begin, end) except
// the masked ranges.
class MemoryWatch {
public:
    MemoryWatch(const void* begin, const void* end);
    void Mask(const void* at, size_t size);
    void Take();
    // Empty when nothing unmasked changed since Take(), else the first
    // changed offsets described.
    std::string Changes() const;

private:
    const unsigned char* begin_;
    size_t size_;
    std::vector<unsigned char> mask_, saved_;
};

// A function that is given as an argument and never called.
int NeverCalled(lua_State* L);

// How a call of Glyphtrove.Show ended: status of lua_pcall, the number of
// values it left, and the first of them.
struct ShowOutcome {
    int status = 0;
    int values = 0;
    glyphhost::Value first;
};

// Calls function(arguments) under lua_pcall with LUA_MULTRET from the
// state's current top, and restores the top.
ShowOutcome ProtectedCall(lua_State* L, lua_CFunction function, const HostArgument* arguments, int count);

}  // namespace reliability

#endif
