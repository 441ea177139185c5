// The font dialog run and the accessors of its result.
#include "font_chooser.h"

#include <string.h>

#include "window_lock.h"

LOGFONTA ChooserFont;
CHOOSEFONTA ChooserRequest;

// Non-zero while a dialog of this module is open; guards the two structures
// against a second run from a message handler or another thread.
static volatile LONG ChooserBusy;

static const DWORD ChooserOwnFlags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_INITTOLOGFONTSTRUCT;

// The character height for pointSize at the display's vertical resolution,
// negative so that the font mapper matches the character, not the cell.
// 0 when the display cannot be asked.
static LONG HeightForPointSize(int pointSize)
{
    HDC display = CreateDCA("DISPLAY", NULL, NULL, NULL);
    if (display == NULL)
        return 0;
    const int pixels = MulDiv(pointSize, GetDeviceCaps(display, LOGPIXELSY), 72);
    // Negated without signed overflow: the most negative value stays itself.
    LONG height = (LONG)(0u - (unsigned)pixels);
    DeleteDC(display);
    return height;
}

// Copies a face name into a LF_FACESIZE field: at most 31 characters, always
// terminated, nothing written past the field.
static void CopyFaceName(char* field, const char* name)
{
    size_t length = strnlen(name, LF_FACESIZE - 1);
    memcpy(field, name, length);
    field[length] = '\0';
}

static void PrepareFont(const char* faceName, int pointSize)
{
    memset(&ChooserFont, 0, sizeof ChooserFont);
    if (faceName != NULL)
        CopyFaceName(ChooserFont.lfFaceName, faceName);  // a longer name is cut to 31
    if (pointSize != 0)
        ChooserFont.lfHeight = HeightForPointSize(pointSize);
}

static void PrepareRequest(DWORD extraFlags, COLORREF initialColour)
{
    memset(&ChooserRequest, 0, sizeof ChooserRequest);
    ChooserRequest.lStructSize = sizeof ChooserRequest;
    ChooserRequest.hwndOwner = FindDialogOwner();
    ChooserRequest.lpLogFont = &ChooserFont;
    ChooserRequest.Flags = extraFlags | ChooserOwnFlags;
    if (initialColour != CLR_INVALID)
        ChooserRequest.rgbColors = initialColour;
}

bool RunFontChooser(const char* faceName, int pointSize, DWORD extraFlags,
                    COLORREF initialColour)
{
    if (InterlockedCompareExchange(&ChooserBusy, 1, 0) != 0)
        return false;

    PrepareFont(faceName, pointSize);
    PrepareRequest(extraFlags, initialColour);
    SetThreadWindowLock(1);
    const BOOL confirmed = ChooseFontA(&ChooserRequest);
    SetThreadWindowLock(0);

    InterlockedExchange(&ChooserBusy, 0);
    return confirmed != FALSE;
}

bool RunFontChooser(const char* faceName, int pointSize, DWORD extraFlags)
{
    return RunFontChooser(faceName, pointSize, extraFlags, CLR_INVALID);
}

void FaceName(char (&out)[LF_FACESIZE])
{
    if (ChooserRequest.lpLogFont == NULL)
        out[0] = '\0';  // no run yet
    else
        CopyFaceName(out, ChooserRequest.lpLogFont->lfFaceName);
}

int PointSize()
{
    return ChooserRequest.iPointSize / 10;
}

// The dialog's font type bits are taken over as they are: the bold and
// italic bits of FontStyleFlags are the dialog's own.
static_assert(StyleBold == BOLD_FONTTYPE && StyleItalic == ITALIC_FONTTYPE,
              "StyleBold and StyleItalic must equal BOLD_FONTTYPE and ITALIC_FONTTYPE");

unsigned StyleFlags()
{
    unsigned flags = (WORD)ChooserRequest.nFontType & (BOLD_FONTTYPE | ITALIC_FONTTYPE);
    if (ChooserFont.lfUnderline != 0)
        flags |= StyleUnderline;
    if (ChooserFont.lfStrikeOut != 0)
        flags |= StyleStrikeOut;
    return flags;
}

COLORREF Colour()
{
    return ChooserRequest.rgbColors;
}
