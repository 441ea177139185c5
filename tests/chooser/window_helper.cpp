// A process with one visible, enabled top-level window, for tests that need
// a window of another process. Started with the identifier of the test
// process; writes the window's handle in hex on a line of standard output,
// then runs until the window is closed or the test process has ended. A test
// that crashed never closes the window, and this process, holding handles it
// inherited from the test (among them its standard output), would keep
// whoever reads that output waiting: so it ends with its parent.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

static LRESULT CALLBACK HelperWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int main(int argc, char** argv)
{
    HANDLE parent = argc == 2 ? OpenProcess(SYNCHRONIZE, FALSE, std::strtoul(argv[1], nullptr, 10)) : nullptr;
    if (parent == nullptr) {
        std::fprintf(stderr, "chooser_window_helper: give the identifier of a running parent process\n");
        return 2;
    }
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
    std::printf("%08lx\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    std::fflush(stdout);
    for (;;) {
        if (MsgWaitForMultipleObjects(1, &parent, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0)
            return 0;  // the test process has ended
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return 0;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}
