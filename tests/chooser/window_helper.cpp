// A process with one visible, enabled top-level window, for tests that need
// a window of another process. Writes the window's handle in hex on a line
// of standard output, then runs until the window is closed (or 120 s pass).
#include <windows.h>

#include <cstdio>

static LRESULT CALLBACK HelperWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY || message == WM_TIMER) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int main()
{
    WNDCLASSA cls = {};
    cls.lpfnWndProc = HelperWindowProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    cls.lpszClassName = "GlyphtroveHelperWindow";
    RegisterClassA(&cls);
    HWND window = CreateWindowA(cls.lpszClassName, "helper", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200,
                                120, nullptr, nullptr, cls.hInstance, nullptr);
    if (window == nullptr)
        return 1;
    SetTimer(window, 1, 120000, nullptr);
    std::printf("%08lx\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
