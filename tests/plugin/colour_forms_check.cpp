// Colour examples against the plug-in's own colour handling. Each argument is
// DECIMAL:RED:GREEN:BLUE:HEX; the value must be the COLORREF Windows makes of
// the components, Windows must read the components back from it, and
// FormatColourHex must give exactly HEX. Exits 1 if any argument disagrees.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "show_action.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: colour_forms_check DECIMAL:RED:GREEN:BLUE:HEX...\n");
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; i++) {
        unsigned long decimal;
        unsigned red, green, blue;
        char hex[16];
        char end;
        if (std::sscanf(argv[i], "%lu:%u:%u:%u:%15[^:]%c", &decimal, &red, &green, &blue, hex, &end) != 5) {
            std::printf("%s: not DECIMAL:RED:GREEN:BLUE:HEX\n", argv[i]);
            failures++;
            continue;
        }
        const COLORREF colour = static_cast<COLORREF>(decimal);
        char formatted[8];
        FormatColourHex(colour, formatted);
        bool ok = true;
        if (RGB(red, green, blue) != colour) {
            std::printf("%s: RGB(%u, %u, %u) is %lu\n", argv[i], red, green, blue,
                        static_cast<unsigned long>(RGB(red, green, blue)));
            ok = false;
        }
        if (GetRValue(colour) != red || GetGValue(colour) != green || GetBValue(colour) != blue) {
            std::printf("%s: Windows reads the components %u, %u, %u\n", argv[i], GetRValue(colour),
                        GetGValue(colour), GetBValue(colour));
            ok = false;
        }
        if (std::strcmp(formatted, hex) != 0) {
            std::printf("%s: FormatColourHex gives %s\n", argv[i], formatted);
            ok = false;
        }
        if (ok)
            std::printf("%s: ok\n", argv[i]);
        else
            failures++;
    }
    return failures == 0 ? 0 : 1;
}
