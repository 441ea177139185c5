/* The part of a host stand-in that imports from a second library: linked
   from an archive of its own, its call is resolved by the import library
   that follows that archive on the link line (see CMakeLists.txt). */
#include <stdlib.h>

void* FixtureSecond(void)
{
    return malloc(1);
}
