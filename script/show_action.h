#ifndef GLYPHTROVE_SHOW_ACTION_H
#define GLYPHTROVE_SHOW_ACTION_H

#include <windows.h>

// The nearest integer, halfway values to the even one; -2147483648 for
// values whose nearest integer is out of range, infinities and NaN.
int RoundToPointSize(double size);

// Six upper-case hex digits, red, green, blue, into out (room for 7 bytes).
char* FormatColourHex(COLORREF colour, char* out);

#endif
