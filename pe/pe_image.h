// Windows image files (PE32: programs and DLLs) read from disk, never
// loaded: their headers, their sections and the names of the DLLs they
// import. Every byte comes through one bounded reader, so that a damaged or
// hostile file is refused, never read past its end.
#ifndef GLYPHTROVE_PE_IMAGE_H
#define GLYPHTROVE_PE_IMAGE_H

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pe {

// What is wrong with a module file, or with loading it: the readers here
// raise the first four kinds, a loader the others.
class ModuleError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,           // no file at the path
        NotAModule,         // a folder, or a file that is no PE image
        WrongArchitecture,  // a PE image for another machine than 32-bit x86
        NotADll,            // a 32-bit program, not a library
        LoadFailed,         // LoadLibrary refused it
        MissingExport,      // loaded, but one or more of the exports are missing
        BadAnswer,          // a metadata query broke its contract
    };
    ModuleError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The text of a Windows error code, without the trailing line break.
std::string SystemErrorText(DWORD code);

// Throws ModuleError unless path names a 32-bit x86 Windows DLL, judged by
// its MZ and PE headers alone (nothing is loaded). With dllOnly false, a
// 32-bit x86 program passes too.
void CheckModuleFile(const std::string& path, bool dllOnly = true);

// The names of the DLLs that the 32-bit x86 Windows image at path (a program
// or a DLL) imports, in the order of its import directory, as the file
// writes them. Throws ModuleError when the file is missing, is no 32-bit x86
// PE image, or its import directory lies outside the file.
std::vector<std::string> ReadImportedDlls(const std::string& path);

}  // namespace pe

#endif
