/* Stand-ins for host applications' executables, for their import tables:
   each is linked without MinGW's start-up files and libraries, against the
   import libraries its CMake target names, so that it imports exactly the
   C run-time DLLs of one kind of host (see CMakeLists.txt). Run, it exits. */
#include <windows.h>

#include <stdio.h>

void* FixtureSecond(void);

void __cdecl FixtureEntry(void)
{
#ifdef FIXTURE_CALLS_PUTS
    puts("");
#endif
#ifdef FIXTURE_CALLS_SECOND
    FixtureSecond();
#endif
    ExitProcess(0);
}
