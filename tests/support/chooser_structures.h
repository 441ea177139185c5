// The font dialog's two structures compared member by member: what differs,
// named, with the expected and the actual value.
#ifndef GLYPHTROVE_CHOOSER_STRUCTURES_H
#define GLYPHTROVE_CHOOSER_STRUCTURES_H

#include <windows.h>
#include <commdlg.h>

#include <string>

namespace testsupport {

// Empty when every byte is the same; else the members that differ, as
// "iPointSize 140 (expected 0), nFontType 0x2301 (expected 0x0)". The
// padding after nFontType counts as a member.
std::string ChooseFontDifferences(const CHOOSEFONTA& expected, const CHOOSEFONTA& actual);

// The same for a LOGFONTA; lfFaceName is shown as its 32 bytes, those after
// the first NUL included when they differ.
std::string LogFontDifferences(const LOGFONTA& expected, const LOGFONTA& actual);

}  // namespace testsupport

#endif
