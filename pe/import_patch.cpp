/*
 * Redirects one imported function of a loaded module by walking its import descriptors to the
 * wanted DLL and overwriting the matching slot, whose old address is returned so that a second
 * call can put it back.
 */
#include "import_patch.h"

namespace pe {

void* ReplaceImport(HMODULE importer, const char* dll, const char* function, void* replacement)
{
    if (importer == nullptr)
        importer = GetModuleHandleA(nullptr);
    auto base = reinterpret_cast<BYTE*>(importer);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return nullptr;
    for (auto imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; imp++) {
        // DLL names match without regard to case; a descriptor with no name table is passed over,
        // as its functions cannot be looked up.
        if (lstrcmpiA(reinterpret_cast<char*>(base + imp->Name), dll) != 0 || imp->OriginalFirstThunk == 0)
            continue;
        // The slot is found by the name in the import name table, not by the
        // address it holds, so that a replaced import can be put back.
        auto name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        for (auto thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk); thunk->u1.Function;
             thunk++, name++) {
            // Ordinal imports carry no name, so that test must come before AddressOfData is
            // followed.
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal) ||
                lstrcmpA(reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData)->Name, function) != 0)
                continue;
            DWORD old;
            // The slot may lie in a read-only page, where the write below would fault.
            VirtualProtect(&thunk->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            void* previous = reinterpret_cast<void*>(thunk->u1.Function);
            thunk->u1.Function = reinterpret_cast<DWORD_PTR>(replacement);
            VirtualProtect(&thunk->u1.Function, sizeof(void*), old, &old);
            return previous;
        }
    }
    return nullptr;
}

}  // namespace pe
