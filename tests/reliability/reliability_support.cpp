#include "reliability.h"

#include <cstdio>
#include <cstring>

#include "script_state.h"
#include "test_support.h"

namespace reliability {

Options options;
ChooserCall LastChooserCall;

namespace {

decltype(&ChooseFontA) RealChooseFont;

BOOL WINAPI ChooseFontSpy(CHOOSEFONTA* request)
{
    LastChooserCall.calls++;
    LastChooserCall.requestAddress = request;
    LastChooserCall.fontAddress = request != nullptr ? request->lpLogFont : nullptr;
    if (request != nullptr)
        LastChooserCall.request = *request;
    if (request != nullptr && request->lpLogFont != nullptr)
        LastChooserCall.font = *request->lpLogFont;
    LastChooserCall.processForeground = testsupport::ProcessForegroundWindow();
    return RealChooseFont(request);
}

}  // namespace

void InstallChooserSpy(HMODULE importer)
{
    if (RealChooseFont == nullptr)
        RealChooseFont = reinterpret_cast<decltype(&ChooseFontA)>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("comdlg32.dll"), "ChooseFontA")));
    // A second patch of the same table finds the spy, not the real function: nothing to do.
    testsupport::PatchImport(importer, "comdlg32.dll", "ChooseFontA", reinterpret_cast<void*>(ChooseFontSpy));
}

int DisplayDpi()
{
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const int dpi = GetDeviceCaps(display, LOGPIXELSY);
    DeleteDC(display);
    return dpi;
}

MemoryWatch::MemoryWatch(const void* begin, const void* end)
    : begin_(static_cast<const unsigned char*>(begin)),
      size_(static_cast<const unsigned char*>(end) - static_cast<const unsigned char*>(begin)),
      mask_(size_, 0)
{
}

void MemoryWatch::Mask(const void* at, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    for (size_t i = 0; i < size; i++)
        if (p + i >= begin_ && p + i < begin_ + size_)
            mask_[p + i - begin_] = 1;
}

void MemoryWatch::Take()
{
    saved_.assign(begin_, begin_ + size_);
}

std::string MemoryWatch::Changes() const
{
    std::string changes;
    int shown = 0;
    for (size_t i = 0; i < size_; i++) {
        if (mask_[i] || begin_[i] == saved_[i])
            continue;
        if (shown++ < 8) {
            char line[96];
            std::snprintf(line, sizeof line, "%s%p: %02x -> %02x", changes.empty() ? "" : ", ",
                          static_cast<const void*>(begin_ + i), saved_[i], begin_[i]);
            changes += line;
        }
    }
    return changes;
}

int NeverCalled(lua_State* L)
{
    (void)L;
    std::fprintf(stderr, "reliability: a C function given as an argument was called\n");
    std::abort();
    return 0;
}

ShowOutcome ProtectedCall(lua_State* L, lua_CFunction function, const HostArgument* arguments, int count)
{
    const int base = lua_gettop(L);
    lua_checkstack(L, count + 8);
    lua_pushcclosure(L, function, 0);
    for (int i = 0; i < count; i++)
        HostPushArgument(L, &arguments[i]);
    ShowOutcome outcome;
    outcome.status = lua_pcall(L, count, LUA_MULTRET, 0);
    outcome.values = lua_gettop(L) - base;
    if (outcome.values >= 1)
        outcome.first = glyphhost::ReadStackValue(L, base + 1);
    lua_settop(L, base);
    return outcome;
}

}  // namespace reliability
