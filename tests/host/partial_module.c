/* A plug-in module that lacks irPlg_GetLuaVersion and ShowDialog. */
#include <string.h>

/* Puts a function in the DLL's export table, where the host looks it up by name. */
#define EXPORT __declspec(dllexport)

/* Returns the length without the terminator, or -1 when the buffer is missing or too small.
   "Partial" has 7 characters, so a size of 7 is refused and 8 is enough. */
static int Copy(const char* text, char* buffer, int size)
{
    int length = (int)strlen(text);
    if (buffer == NULL || size <= length)
        return -1;
    /* The extra byte copies the terminator along with the text. */
    memcpy(buffer, text, (size_t)length + 1);
    return length;
}

EXPORT int irPlg_GetPluginName(char* buffer, int size) { return Copy("Partial", buffer, size); }
EXPORT int irPlg_GetPluginVersion(char* buffer, int size) { return Copy("0.1", buffer, size); }
EXPORT int irPlg_GetAuthorInfo(char* buffer, int size) { return Copy("tests", buffer, size); }
EXPORT int irPlg_GetPluginActionXML(char* buffer, int size) { return Copy("<ActionTemplates/>", buffer, size); }
EXPORT int irPlg_Action_RegisterActions(void* L) { (void)L; return 1; }
EXPORT int irPlg_ShowHelpForPlugin(const char* folder, void* owner) { (void)folder; (void)owner; return 0; }
EXPORT int irPlg_ShowHelpForAction(const char* action, const char* folder, void* owner)
{
    (void)action; (void)folder; (void)owner;
    return 0;
}
