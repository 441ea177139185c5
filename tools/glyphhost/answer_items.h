// How glyphhost is told to answer the font dialog: the --answer text, read
// into the dialog driver's answer.
#ifndef GLYPHHOST_ANSWER_ITEMS_H
#define GLYPHHOST_ANSWER_ITEMS_H

#include <string>

#include "dialog_driver.h"

namespace glyphhost {

// Reads comma-separated items: face=NAME, size=POINTS (a whole or decimal
// number above 0 and up to 1000, kept as written in sizeText: the dialog
// reads it), style=regular|italic|bold|bold-italic, underline, strikeout,
// color=NAME (or colour=NAME; the name is given its list form, "blue" ->
// "Blue"). The empty text keeps the preset and confirms. Throws
// std::invalid_argument.
dialogdriver::Answer ParseAnswerItems(const std::string& text);

}  // namespace glyphhost

#endif
