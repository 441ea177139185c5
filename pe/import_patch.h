// The import table of a module loaded into this process, patched: a test or
// a tool puts a function of its own between the module and one it imports.
#ifndef GLYPHTROVE_PE_IMPORT_PATCH_H
#define GLYPHTROVE_PE_IMPORT_PATCH_H

#include <windows.h>

namespace pe {

// Replaces the import of `function` from `dll` in the loaded module
// `importer` (NULL: the program) with `replacement`, so that the module's
// calls reach it; returns the address it called before (the real function,
// or what an earlier replacement put there), or NULL when the module does
// not import that function by name.
void* ReplaceImport(HMODULE importer, const char* dll, const char* function, void* replacement);

}  // namespace pe

#endif
