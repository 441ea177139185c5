// Stands in for the program the shell opens .htm files with: appends the
// path it was given and the show command it was started with to the file
// that GLYPHTROVE_SHELL_RECORD names.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const char* record = std::getenv("GLYPHTROVE_SHELL_RECORD");
    if (record == nullptr)
        return 2;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    FILE* out = std::fopen(record, "ab");
    if (out == nullptr)
        return 3;
    std::fprintf(out, "%s|%d\n", argc > 1 ? argv[1] : "", show);
    std::fclose(out);
    return 0;
}
