// How glyphhost is told to answer the font dialog: the --answer text.
#ifndef GLYPHHOST_ANSWER_ITEMS_H
#define GLYPHHOST_ANSWER_ITEMS_H

#include <string>

namespace glyphhost {

struct AnswerItems {
    enum class Style { Keep, Regular, Italic, Bold, BoldItalic };
    bool confirm = true;   // OK; false: Cancel
    std::string face;      // empty: keep the preset
    int size = 0;          // points; 0: keep the preset
    Style style = Style::Keep;
    bool underline = false;
    bool strikeOut = false;
    std::string colour;    // a name of the dialog's colour list ("Blue"); empty: keep
};

// Reads comma-separated items: face=NAME, size=POINTS,
// style=regular|italic|bold|bold-italic, underline, strikeout,
// color=NAME (or colour=NAME; the name is given its list form, "blue" ->
// "Blue"). The empty text keeps the preset. Throws std::invalid_argument.
AnswerItems ParseAnswerItems(const std::string& text);

}  // namespace glyphhost

#endif
