// The baseline of the load-and-unload benchmark: a module that does nothing,
// built with the same options as Glyphtrove.lmd.
#include <windows.h>

extern "C" int __cdecl EmptyModuleQuery(char* buffer, int size)
{
    (void)buffer;
    (void)size;
    return -1;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
