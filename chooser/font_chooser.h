// The system's modal font dialog, preset with a face, a size and a colour,
// and the user's last choice.
#ifndef GLYPHTROVE_FONT_CHOOSER_H
#define GLYPHTROVE_FONT_CHOOSER_H

#include <windows.h>
#include <commdlg.h>

// The dialog's parameter block and font: module-level, reused by every run;
// the last run's result stays in them until the next run begins.
extern LOGFONTA ChooserFont;
extern CHOOSEFONTA ChooserRequest;

// Bits of StyleFlags(). Bold and italic are the values of the dialog's
// BOLD_FONTTYPE and ITALIC_FONTTYPE, which StyleFlags() relies on.
enum FontStyleFlags {
    StyleUnderline = 4,
    StyleStrikeOut = 8,
    StyleBold = 0x100,
    StyleItalic = 0x200,
};

// Shows the dialog preset with faceName (may be NULL; a longer one is cut to
// the whole characters that fit in 31 bytes), pointSize (0: no size) and
// initialColour (CLR_INVALID: none), with extraFlags added to the chooser's
// own. True when the user confirmed.
// A run that starts while a dialog of this module is open is refused (false)
// and changes nothing.
bool RunFontChooser(const char* faceName, int pointSize, DWORD extraFlags,
                    COLORREF initialColour);
bool RunFontChooser(const char* faceName, int pointSize, DWORD extraFlags);

// The last choice. FaceName copies the face into out, always terminated.
void FaceName(char (&out)[LF_FACESIZE]);
int PointSize();
unsigned StyleFlags();
COLORREF Colour();

#endif
