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

// The length of the part of name that a LF_FACESIZE field keeps: all of a
// name of up to 31 bytes; of a longer one, the whole characters of the ANSI
// code page that fit in 31 bytes. In a double-byte code page a two-byte
// character that would begin at the 31st byte is left out whole, so that the
// field never ends in half a character. Lead bytes are those of the ANSI code
// page (IsDBCSLeadByte), the code page in which ChooseFontA reads the name.
// The characters are walked from the start: a second byte may have the value
// of a first byte, so a byte's role shows only from there.
static size_t FittingFaceLength(const char* name)
{
    const size_t limit = LF_FACESIZE - 1;
    const size_t whole = strnlen(name, LF_FACESIZE);
    if (whole <= limit)
        return whole;
    // The first 32 bytes hold no NUL: every byte read below is in the name.
    size_t length = 0;
    while (true) {
        const size_t width = IsDBCSLeadByte((BYTE)name[length]) ? 2 : 1;
        if (length + width > limit)
            return length;
        length += width;
    }
}

// Copies a face name into a LF_FACESIZE field: at most 31 bytes of whole
// characters, always terminated, nothing read or written past the field.
static void CopyFaceName(char* field, const char* name)
{
    const size_t length = FittingFaceLength(name);
    memcpy(field, name, length);
    field[length] = '\0';
}

static void PrepareFont(const char* faceName, int pointSize)
{
    memset(&ChooserFont, 0, sizeof ChooserFont);
    if (faceName != NULL)
        CopyFaceName(ChooserFont.lfFaceName, faceName);  // a longer name is cut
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
