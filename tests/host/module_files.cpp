/*
 * Builds a table of module paths that must each fail to load, paired with the error kind and
 * message part expected. Most of the files are copies of the real module with a few header bytes
 * patched, so that one check fails while the rest of the image stays as it was. The others are
 * missing paths, a folder, small handmade files and two modules built for the purpose. The files
 * are written while the table is being filled, so they exist once it is returned.
 */
#include "module_files.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

using Kind = glyphhost::ModuleError::Kind;

// The real module with its machine field (and optional-header magic) set.
static std::string WithMachine(std::string image, WORD machine, WORD magic)
{
    // The header is copied out rather than read through a cast pointer, since the string's bytes
    // carry no promise of alignment.
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    // e_lfanew is the offset of the PE signature, and the 4 skips its four bytes to reach the file
    // header.
    const size_t header = static_cast<size_t>(dos.e_lfanew) + 4;
    std::memcpy(&image[header + offsetof(IMAGE_FILE_HEADER, Machine)], &machine, sizeof machine);
    // The magic is the first field of the optional header, which follows the file header directly.
    std::memcpy(&image[header + sizeof(IMAGE_FILE_HEADER)], &magic, sizeof magic);
    return image;
}

// The real module marked as a program instead of a library.
static std::string AsProgram(std::string image)
{
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    const size_t at = static_cast<size_t>(dos.e_lfanew) + 4 + offsetof(IMAGE_FILE_HEADER, Characteristics);
    WORD characteristics;
    std::memcpy(&characteristics, &image[at], sizeof characteristics);
    // Clears the DLL bit alone, so the other characteristics stay as built.
    characteristics &= ~IMAGE_FILE_DLL;
    std::memcpy(&image[at], &characteristics, sizeof characteristics);
    return image;
}

std::vector<BadModule> MakeBadModules(const testsupport::TempFolder& folder)
{
    const std::string real = testsupport::ReadFileBytes(testsupport::ModulePath());
    // 64 bytes is exactly the size of a DOS header. Its e_lfanew stays 0 and so points back at the
    // MZ bytes, where no PE signature is found.
    std::string mzOnly(64, '\0');
    mzOnly[0] = 'M';
    mzOnly[1] = 'Z';
    std::string badSignature = real;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, real.data(), sizeof dos);
    // Spoils the first byte of the signature, so PE becomes XE while the offset to it still holds.
    badSignature[static_cast<size_t>(dos.e_lfanew)] = 'X';

    return {
        {"missing", folder.path() + "\\absent.lmd", Kind::NotFound, "no such file"},
        {"missing folder", folder.path() + "\\nowhere\\Glyphtrove.lmd", Kind::NotFound, "no such file"},
        {"a folder", folder.path(), Kind::NotAModule, "is a folder, not a module"},
        {"empty file", folder.WriteFile("empty.lmd", ""), Kind::NotAModule, "the file is empty"},
        {"text file", folder.WriteFile("notes.lmd", "Glyphtrove = {}\n"), Kind::NotAModule, "no MZ header"},
        {"MZ header only", folder.WriteFile("mz.lmd", mzOnly), Kind::NotAModule, "no PE header"},
        {"broken PE signature", folder.WriteFile("sig.lmd", badSignature), Kind::NotAModule, "no PE header"},
        {"64-bit module", folder.WriteFile("x64.lmd", WithMachine(real, IMAGE_FILE_MACHINE_AMD64, 0x20B)),
         Kind::WrongArchitecture, "is a 64-bit module (x86-64); the host loads 32-bit x86 modules only"},
        {"ARM module", folder.WriteFile("arm.lmd", WithMachine(real, 0x01C4, 0x10B)),
         Kind::WrongArchitecture, "is a module for another machine (ARM Thumb-2, 0x01C4)"},
        {"PE32+ header", folder.WriteFile("plus.lmd", WithMachine(real, IMAGE_FILE_MACHINE_I386, 0x20B)),
         Kind::WrongArchitecture, "64-bit (PE32+) optional header"},
        {"program", folder.WriteFile("program.lmd", AsProgram(real)), Kind::NotADll,
         "is a Windows program, not a DLL"},
        {"entry point refuses", testsupport::WindowsPath(REFUSING_MODULE), Kind::LoadFailed, "cannot load "},
        {"lacks exports", testsupport::WindowsPath(PARTIAL_MODULE), Kind::MissingExport,
         "lacks the exports irPlg_GetLuaVersion, ShowDialog"},
    };
}
