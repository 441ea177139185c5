// Help display: hands the plug-in's HTML help file to the shell.
#include <stdlib.h>
#include <string.h>

#include <windows.h>
#include <shellapi.h>

#include "build_info.h"
#include "exports.h"

static const char HelpFileName[] = "\\" GLYPHTROVE_HELP_FILE;

// Whether anything answers to path: a file of any size or a folder. Only the
// first MAX_PATH characters are looked at, without one trailing backslash;
// wildcards keep their meaning.
static bool PathIsPresent(const char* path)
{
    char probe[MAX_PATH + 1];
    size_t length = strlen(path);
    if (length > MAX_PATH)
        length = MAX_PATH;
    memcpy(probe, path, length);
    if (length > 0 && probe[length - 1] == '\\')
        length--;
    probe[length] = '\0';

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(probe, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

// The help path is the folder exactly as the host gave it, followed by the
// file name; the caller releases it with free().
static char* BuildHelpPath(const char* folder)
{
    if (folder == NULL)
        folder = "";
    size_t folderLength = strlen(folder);
    char* path = (char*)malloc(folderLength + sizeof HelpFileName);
    if (path == NULL)
        return NULL;
    memcpy(path, folder, folderLength);
    memcpy(path + folderLength, HelpFileName, sizeof HelpFileName);
    return path;
}

int __cdecl irPlg_ShowHelpForPlugin(const char* folder, HWND owner)
{
    char* path = BuildHelpPath(folder);
    if (path == NULL)
        return 0;
    int shown = 0;
    if (PathIsPresent(path)) {
        // Opening the file is the point; what the shell makes of it is its own affair.
        ShellExecuteA(owner, "open", path, NULL, NULL, SW_SHOWNORMAL);
        shown = 1;
    }
    free(path);
    return shown;
}

int __cdecl irPlg_ShowHelpForAction(const char* action, const char* folder, HWND owner)
{
    (void)action;  // the plug-in and its one action share a help file
    return irPlg_ShowHelpForPlugin(folder, owner);
}
