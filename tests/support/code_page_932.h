// Face names in code page 932 (Japanese, double-byte), for the tests that
// run under it and under 1252.
#ifndef GLYPHTROVE_CODE_PAGE_932_H
#define GLYPHTROVE_CODE_PAGE_932_H

#include <string>

namespace testsupport {

// "IPAゴシック" in code page 932: the name of fonts-ipafont-gothic's IPAGothic
// in a Japanese system locale.
inline const std::string IpaGothic = "IPA" "\x83\x53" "\x83\x56" "\x83\x62" "\x83\x4E";
// "メ" in code page 932. Its second byte, 0x81, is a first byte too, so only
// a walk from the start of the name tells which role a byte has.
inline const std::string Me = "\x83\x81";

inline std::string Repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; i++)
        out += text;
    return out;
}

}  // namespace testsupport

#endif
