/*
 * Examines a Windows program or DLL as bytes read from disk, without loading it: whether it is a
 * 32-bit x86 image, and which DLLs it imports. OpenImage reads the whole file and checks its
 * headers, which is all that CheckModuleFile needs. ReadImportedDlls goes on to ReadLayout for the
 * section table and import directory, then uses FileOffsetOf to turn image addresses into file
 * offsets. Header fields are copied out through CopyAt, which checks bounds, and a file that fails
 * a check ends in a ModuleError whose kind tells the caller what sort of problem it was.
 */
#include "pe_image.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace pe {

std::string SystemErrorText(DWORD code)
{
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
    // System messages end in a full stop and a line break, which would split the text from the
    // suffix: code 5 gives "Access is denied (error 5)" in English. A code without a message
    // leaves length 0 and gets the fallback below.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        text[--length] = '\0';
    if (length == 0)
        (void)std::snprintf(text, sizeof text, "system error");
    char suffix[32];
    (void)std::snprintf(suffix, sizeof suffix, " (error %lu)", static_cast<unsigned long>(code));
    return std::string(text) + suffix;
}

namespace {

// Image files larger than this are not read (no program or module is).
const DWORD MaxImageFileSize = 512u * 1024u * 1024u;
// Longer DLL names than this are taken as a damaged import directory.
const size_t MaxDllNameLength = 260;

using Bytes = std::vector<unsigned char>;

// The one reader: copies size bytes at offset out of bytes; false when the
// file does not hold them all.
bool CopyAt(const Bytes& bytes, size_t offset, void* out, size_t size)
{
    // Comparing by subtraction avoids offset + size, which could wrap round. With 100 bytes and
    // offset 96, a size of 4 passes and a size of 8 fails, since only 4 bytes remain.
    if (offset > bytes.size() || bytes.size() - offset < size)
        return false;
    std::memcpy(out, bytes.data() + offset, size);
    return true;
}

// T must be a plain structure or integer, because its bytes are overwritten directly from the
// file. On false, *out is left as it was.
template <typename T>
bool ReadAt(const Bytes& bytes, size_t offset, T* out)
{
    return CopyAt(bytes, offset, out, sizeof *out);
}

// The whole file at path, after a look at what the path names.
Bytes ReadImageFile(const std::string& path)
{
    using Kind = ModuleError::Kind;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // These four codes all mean that the path leads nowhere, so they share one short text;
        // other failures, such as denied access, keep the system's own wording.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH)
            throw ModuleError(Kind::NotFound, path + ": no such file");
        throw ModuleError(Kind::NotFound, path + ": " + SystemErrorText(error));
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw ModuleError(Kind::NotAModule, path + " is a folder, not a module");

    // The share flags let the open succeed while another process has the file open for reading or
    // writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw ModuleError(Kind::NotFound, "cannot open " + path + ": " + SystemErrorText(GetLastError()));
    LARGE_INTEGER size;
    const bool sized = GetFileSizeEx(file, &size) != 0;
    // The limit is tested before the buffer is allocated, and it also keeps the size within the
    // DWORD that ReadFile takes.
    if (!sized || size.QuadPart > MaxImageFileSize) {
        CloseHandle(file);
        throw ModuleError(Kind::NotAModule, path + (sized ? " is too large for a Windows image"
                                                          : ": cannot tell the file's size"));
    }
    Bytes bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips ReadFile and counts as complete, so that OpenImage can report it as
    // empty. A read that returns fewer bytes than the size counts as a failure.
    const bool complete = bytes.empty() ||
                          (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                           read == bytes.size());
    // Saved before CloseHandle, which may change the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!complete)
        throw ModuleError(Kind::NotFound, "cannot read " + path + ": " + SystemErrorText(error));
    return bytes;
}

// Gives names for messages only. 32-bit x86 has no entry because OpenImage accepts that machine
// and never asks for its name.
const char* MachineName(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_AMD64: return "x86-64";
    case 0xAA64: return "ARM64";
    case IMAGE_FILE_MACHINE_ARM: return "ARM";
    case 0x01C4: return "ARM Thumb-2";
    case IMAGE_FILE_MACHINE_IA64: return "Itanium";
    default: return "unknown machine";
    }
}

// A file whose MZ, PE and file headers have been read and found to be a
// 32-bit x86 image.
struct Image {
    Bytes bytes;
    IMAGE_FILE_HEADER header = {};
    size_t optionalAt = 0;  // where the optional header begins
};

// Reads the file at path and checks its headers; throws ModuleError naming
// what is wrong. With dllOnly false, a 32-bit x86 program passes too.
Image OpenImage(const std::string& path, bool dllOnly)
{
    using Kind = ModuleError::Kind;
    Image image;
    image.bytes = ReadImageFile(path);
    const Bytes& bytes = image.bytes;
    IMAGE_FILE_HEADER& header = image.header;

    const std::string notModule = path + " is not a Windows module: ";
    if (bytes.empty())
        throw ModuleError(Kind::NotAModule, notModule + "the file is empty");
    IMAGE_DOS_HEADER dos;
    if (!ReadAt(bytes, 0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE)
        throw ModuleError(Kind::NotAModule, notModule + "no MZ header");
    DWORD signature = 0;
    const size_t at = static_cast<size_t>(dos.e_lfanew);
    // e_lfanew is signed, so zero and negative values are refused before at is used as an offset.
    // The file header is read straight into image.header as the last of these tests.
    if (dos.e_lfanew <= 0 || !ReadAt(bytes, at, &signature) || signature != IMAGE_NT_SIGNATURE ||
        !ReadAt(bytes, at + sizeof signature, &header))
        throw ModuleError(Kind::NotAModule, notModule + "no PE header");
    // The signature takes 4 bytes and the file header 20, so an e_lfanew of 128 puts the optional
    // header at offset 152.
    image.optionalAt = at + sizeof signature + sizeof header;
    WORD magic = 0;
    // Only the two bytes of the magic are required here; ReadLayout deals with the rest of the
    // header.
    if (header.SizeOfOptionalHeader < sizeof magic || !ReadAt(bytes, image.optionalAt, &magic))
        throw ModuleError(Kind::NotAModule, notModule + "no optional header");

    const std::string only32 = dllOnly ? "; the host loads 32-bit x86 modules only"
                                       : "; only a 32-bit x86 program can load a 32-bit module";
    // The machine is judged before the magic, so that a 64-bit file is reported with its
    // processor's name and not by its header format.
    if (header.Machine == IMAGE_FILE_MACHINE_AMD64 || header.Machine == 0xAA64 ||
        header.Machine == IMAGE_FILE_MACHINE_IA64)
        throw ModuleError(Kind::WrongArchitecture,
                          path + " is a 64-bit module (" + MachineName(header.Machine) + ")" + only32);
    if (header.Machine != IMAGE_FILE_MACHINE_I386) {
        char machine[16];
        (void)std::snprintf(machine, sizeof machine, "0x%04X", header.Machine);
        throw ModuleError(Kind::WrongArchitecture, path + " is a module for another machine (" +
                                                       MachineName(header.Machine) + ", " + machine + ")" + only32);
    }
    // ReadLayout lays IMAGE_OPTIONAL_HEADER32 over these bytes, which is only right for the PE32
    // format.
    if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        throw ModuleError(Kind::WrongArchitecture, path + " has a 64-bit (PE32+) optional header" + only32);
    if (dllOnly && !(header.Characteristics & IMAGE_FILE_DLL))
        throw ModuleError(Kind::NotADll, path + " is a Windows program, not a DLL");
    return image;
}

// The headers of a PE32 image that its data directories are found by.
struct ImageLayout {
    std::vector<IMAGE_SECTION_HEADER> sections;
    DWORD sizeOfHeaders = 0;
    // Stays zero when the image has no import directory, which ReadImportedDlls takes as importing
    // nothing.
    IMAGE_DATA_DIRECTORY imports = {0, 0};
};

// Expects an image that OpenImage has accepted. The damaged argument is the opening of the error
// messages, to which the detail is added.
ImageLayout ReadLayout(const Image& image, const std::string& damaged)
{
    // The optional header as far as the file gives it; fields past its end stay 0.
    const IMAGE_FILE_HEADER& header = image.header;
    IMAGE_OPTIONAL_HEADER32 optional;
    std::memset(&optional, 0, sizeof optional);
    // The smaller of the two sizes is copied, so a long header cannot overrun the structure and a
    // short one does not pull in section headers as if they were its fields.
    const size_t optionalSize = header.SizeOfOptionalHeader < sizeof optional ? header.SizeOfOptionalHeader
                                                                               : sizeof optional;
    if (!CopyAt(image.bytes, image.optionalAt, &optional, optionalSize))
        throw ModuleError(ModuleError::Kind::NotAModule, damaged + "the optional header is cut short");

    ImageLayout layout;
    layout.sizeOfHeaders = optional.SizeOfHeaders;
    const size_t importsEnd = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                              (IMAGE_DIRECTORY_ENTRY_IMPORT + 1) * sizeof(IMAGE_DATA_DIRECTORY);
    // The entry counts only if the header both declares it and is long enough to hold it. The
    // directories begin at byte 96 and take 8 bytes each, so the import entry, the second, needs
    // 112 bytes.
    if (optional.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT && optionalSize >= importsEnd)
        layout.imports = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    // The table follows the optional header by its declared size, not by the structure's size.
    // With the header at 152 and a declared size of 224, the first section header is at 376 and
    // the next, 40 bytes on, at 416.
    const size_t sectionsAt = image.optionalAt + header.SizeOfOptionalHeader;
    for (WORD i = 0; i < header.NumberOfSections; i++) {
        IMAGE_SECTION_HEADER section;
        if (!ReadAt(image.bytes, sectionsAt + i * sizeof section, &section))
            throw ModuleError(ModuleError::Kind::NotAModule, damaged + "the section table is cut short");
        layout.sections.push_back(section);
    }
    return layout;
}

// The file offset of the image address rva and how many bytes of the file
// follow it within the same section (or headers); false when the file holds
// no byte for it.
bool FileOffsetOf(const ImageLayout& layout, const Bytes& bytes, DWORD rva, size_t* offset, size_t* available)
{
    size_t start = 0;
    size_t end = 0;
    // The headers are mapped at the start of the image unchanged, so here the address is itself
    // the file offset.
    if (rva < layout.sizeOfHeaders) {
        start = rva;
        end = layout.sizeOfHeaders;
    } else {
        const IMAGE_SECTION_HEADER* holder = nullptr;
        for (const IMAGE_SECTION_HEADER& section : layout.sections) {
            // The larger size is used so that an address is matched to its section even when only
            // the memory size or only the file size covers it.
            const DWORD span = section.Misc.VirtualSize > section.SizeOfRawData ? section.Misc.VirtualSize
                                                                                : section.SizeOfRawData;
            if (rva >= section.VirtualAddress && rva - section.VirtualAddress < span) {
                holder = &section;
                break;
            }
        }
        // Outside every section, or in a section's zero-filled tail, which
        // the file does not hold.
        if (holder == nullptr || rva - holder->VirtualAddress >= holder->SizeOfRawData)
            return false;
        // For a section at address 0x1000 with 0x200 bytes stored at file offset 0x400, rva 0x1010
        // gives start 0x410 and end 0x600, so 0x1F0 bytes are available.
        start = static_cast<size_t>(holder->PointerToRawData) + (rva - holder->VirtualAddress);
        end = static_cast<size_t>(holder->PointerToRawData) + holder->SizeOfRawData;
    }
    if (start >= bytes.size())
        return false;
    // A section may claim more bytes than a shortened file has. Since start is already known to be
    // inside the file, at least one byte is available on success.
    if (end > bytes.size())
        end = bytes.size();
    *offset = start;
    *available = end - start;
    return true;
}

}  // namespace

// The image is discarded: returning without an exception is the whole answer.
void CheckModuleFile(const std::string& path, bool dllOnly)
{
    (void)OpenImage(path, dllOnly);
}

std::vector<std::string> ReadImportedDlls(const std::string& path)
{
    // Programs are accepted as well as DLLs, so a host's executable can be read in the same way as
    // a module.
    const Image image = OpenImage(path, false);
    const Bytes& bytes = image.bytes;
    const ImageLayout layout = ReadLayout(image, path + " is damaged: ");
    std::vector<std::string> names;
    if (layout.imports.VirtualAddress == 0 || layout.imports.Size == 0)
        return names;

    const std::string damaged = path + ": the import directory is damaged: ";
    size_t at = 0;
    size_t available = 0;
    if (!FileOffsetOf(layout, bytes, layout.imports.VirtualAddress, &at, &available))
        throw ModuleError(ModuleError::Kind::NotAModule, damaged + "it lies outside the file");
    // The directory ends with a descriptor of zeros; each must be in the file.
    for (size_t entry = 0;; entry++) {
        IMAGE_IMPORT_DESCRIPTOR descriptor;
        const size_t into = entry * sizeof descriptor;
        // The directory must fit in the section where it starts. With 496 bytes available, 24
        // descriptors of 20 bytes fit; if none of them is the end marker, the next, at 480, is
        // refused. This also bounds the loop.
        if (into > available || available - into < sizeof descriptor || !ReadAt(bytes, at + into, &descriptor))
            throw ModuleError(ModuleError::Kind::NotAModule, damaged + "it has no end");
        if (descriptor.Name == 0 && descriptor.FirstThunk == 0)
            break;
        size_t nameAt = 0;
        size_t nameRoom = 0;
        if (!FileOffsetOf(layout, bytes, descriptor.Name, &nameAt, &nameRoom))
            throw ModuleError(ModuleError::Kind::NotAModule, damaged + "a DLL name lies outside the file");
        // The extra byte is for the terminator, so a name of exactly 260 characters still passes.
        // The search also stays within the name's own section.
        const size_t limit = nameRoom < MaxDllNameLength + 1 ? nameRoom : MaxDllNameLength + 1;
        const void* end = std::memchr(bytes.data() + nameAt, '\0', limit);
        if (end == nullptr)
            throw ModuleError(ModuleError::Kind::NotAModule, damaged + "a DLL name has no end");
        const char* name = reinterpret_cast<const char*>(bytes.data() + nameAt);
        // Names keep the file's spelling and order, and repeats are kept too; callers that need
        // one form must normalise them.
        names.emplace_back(name, static_cast<const char*>(end) - name);
    }
    return names;
}

}  // namespace pe
