// The texts the plug-in hands to the host: constant from load to unload.
#ifndef GLYPHTROVE_PLUGIN_TEXTS_H
#define GLYPHTROVE_PLUGIN_TEXTS_H

extern const char PluginName[];
extern const char PluginVersion[];
extern const char AuthorInfo[];
extern const char ActionXML[];

// Lengths without the terminating NUL, known at compile time.
extern const int PluginNameLength;
extern const int PluginVersionLength;
extern const int AuthorInfoLength;
extern const int ActionXMLLength;

#endif
