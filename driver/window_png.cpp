// A picture of a window as PNG.
//
// The window's pixels are copied from its window DC (under Wine: the
// window's own surface, children included, whatever covers it on screen)
// into a 24-bit DIB, and written as an 8-bit RGB PNG whose zlib stream uses
// stored (uncompressed) deflate blocks: no codec, no COM, nothing that a
// Wine prefix may lack.
#include "dialog_driver.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dialogdriver {

namespace {

uint32_t Crc32(const uint8_t* data, size_t size)
{
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of raw in stored blocks of at most 65535 bytes.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t offset = 0;
    do {
        const size_t length = raw.size() - offset < 65535 ? raw.size() - offset : 65535;
        const bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        const auto block = raw.begin() + static_cast<std::ptrdiff_t>(offset);
        out.insert(out.end(), block, block + static_cast<std::ptrdiff_t>(length));
        offset += length;
    } while (offset < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

// rows: width * height pixels as B, G, R bytes, top row first, rows padded
// to 4 bytes (the DIB layout).
std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rows)
{
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<uint8_t> raw;
    raw.reserve((static_cast<size_t>(width) * 3 + 1) * height);
    for (int y = 0; y < height; y++) {
        raw.push_back(0);  // filter: none
        const uint8_t* row = rows + y * stride;
        for (int x = 0; x < width; x++) {
            raw.push_back(row[3 * x + 2]);
            raw.push_back(row[3 * x + 1]);
            raw.push_back(row[3 * x]);
        }
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

// Windows' text for an error code, without its line end, and the code.
std::string WindowsErrorText(DWORD code)
{
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && std::strchr("\r\n .", text[length - 1]) != nullptr)
        length--;
    return std::string(text, length) + (length > 0 ? " " : "") + "(error " + std::to_string(code) + ")";
}

// Writes bytes to a new file at path, replacing one that is there; an empty
// text, or why not.
std::string WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return WindowsErrorText(GetLastError());
    DWORD written = 0;
    const bool complete = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                          written == bytes.size();
    const DWORD writeError = complete ? ERROR_SUCCESS : GetLastError();
    const bool closed = CloseHandle(file) != 0;
    if (!complete || !closed) {
        const DWORD error = !complete ? writeError : GetLastError();
        DeleteFileA(path.c_str());  // no half-written picture left behind
        return WindowsErrorText(error);
    }
    return std::string();
}

bool Fail(std::string* reason, const std::string& text)
{
    if (reason != nullptr)
        *reason = text;
    return false;
}

}  // namespace

bool SaveWindowPng(HWND window, const std::string& path, std::string* reason)
{
    RECT rect;
    if (!IsWindow(window) || !GetWindowRect(window, &rect))
        return Fail(reason, "there is no such window");
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return Fail(reason, "the window has no area");

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr)
        return Fail(reason, "no bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    HDC source = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
    GdiFlush();
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, source);

    std::string problem = "the window's pixels could not be copied";
    if (copied)
        problem = WriteNewFile(path, EncodePng(width, height, static_cast<const uint8_t*>(bits)));
    DeleteObject(bitmap);
    return problem.empty() || Fail(reason, problem);
}

}  // namespace dialogdriver
