// The module's exports, declared from the export list.
#ifndef GLYPHTROVE_EXPORTS_H
#define GLYPHTROVE_EXPORTS_H

#include "export_list.h"

#define GLYPHTROVE_DECLARE_EXPORT(name, parameters) int __cdecl name parameters;
extern "C" {
GLYPHTROVE_EXPORTS(GLYPHTROVE_DECLARE_EXPORT)
}
#undef GLYPHTROVE_DECLARE_EXPORT

#endif
