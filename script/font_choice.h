// The fields of the table Glyphtrove.Show returns for a confirmed dialog,
// named once here: the action sets them in this order, and whatever reads a
// choice back (the host stand-in's printer, glyphhost) takes the names from
// this list.
#ifndef GLYPHTROVE_FONT_CHOICE_H
#define GLYPHTROVE_FONT_CHOICE_H

// X(NAME) for each field, in order.
#define GLYPHTROVE_FONT_CHOICE_FIELDS(X) \
    X(Font)                              \
    X(Size)                              \
    X(Bold)                              \
    X(Italics)                           \
    X(Underline)                         \
    X(StrikeOut)                         \
    X(ColorDecimal)                      \
    X(ColorRed)                          \
    X(ColorGreen)                        \
    X(ColorBlue)                         \
    X(ColorHex)

#define GLYPHTROVE_FONT_CHOICE_ENUM(name) Field##name,
enum FontChoiceField { GLYPHTROVE_FONT_CHOICE_FIELDS(GLYPHTROVE_FONT_CHOICE_ENUM) FontChoiceFieldCount };
#undef GLYPHTROVE_FONT_CHOICE_ENUM

// The names, indexed by FontChoiceField: FontChoiceFieldNames[FieldFont] is "Font".
#define GLYPHTROVE_FONT_CHOICE_NAME(name) #name,
inline constexpr const char* FontChoiceFieldNames[FontChoiceFieldCount] = {
    GLYPHTROVE_FONT_CHOICE_FIELDS(GLYPHTROVE_FONT_CHOICE_NAME)};
#undef GLYPHTROVE_FONT_CHOICE_NAME

#endif
