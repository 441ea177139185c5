/*
 * Turns the text of --answer into a dialog driver answer in one pass from left to right: cut at a
 * comma, split at the first equals sign, match the key, check the value, store it. A repeated key
 * overwrites the earlier one, and fields that are not named keep the defaults of Answer. The first
 * bad item throws, so no partly filled answer gets out.
 */
#include "answer_items.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace glyphhost {

static std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A size as a user types it into the dialog's size box: digits, or digits,
// a point and digits ("14", "10.5"), for a number above 0 and up to 1000.
static bool IsSizeText(const std::string& text)
{
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    // A missing fraction is replaced by "0" so that one digit test serves both forms. "10." and
    // ".5" fail with an empty part, "1e3" and "-5" on their characters, and "0.0" only at the
    // range check.
    const std::string fraction = point == std::string::npos ? "0" : text.substr(point + 1);
    auto digits = [](const std::string& part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(whole) || !digits(fraction))
        return false;
    const double points = std::strtod(text.c_str(), nullptr);
    return points > 0 && points <= 1000;
}

dialogdriver::Answer ParseAnswerItems(const std::string& text)
{
    dialogdriver::Answer items;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        // Steps over the comma, or past the end after the last item. A trailing comma thus adds no
        // item, while ",," makes an empty one, which is refused.
        start = end + 1;
        const size_t equals = item.find('=');
        const std::string key = Lower(item.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : item.substr(equals + 1);
        // Tells "underline" from "underline=": the flags must stand without an equals sign, the
        // other keys need one.
        const bool hasValue = equals != std::string::npos;
        if (key == "face" && hasValue && !value.empty()) {
            items.face = value;
        } else if (key == "size" && hasValue) {
            if (!IsSizeText(value))
                throw std::invalid_argument("size must be a number of points above 0 and up to 1000, "
                                            "such as 14 or 10.5: " + item);
            items.sizeText = value;
        } else if (key == "style" && hasValue) {
            const std::string style = Lower(value);
            if (style == "regular")
                items.style = dialogdriver::Style::Regular;
            else if (style == "italic")
                items.style = dialogdriver::Style::Italic;
            else if (style == "bold")
                items.style = dialogdriver::Style::Bold;
            else if (style == "bold-italic")
                items.style = dialogdriver::Style::BoldItalic;
            else
                throw std::invalid_argument("style must be regular, italic, bold or bold-italic: " + item);
        } else if (key == "underline" && !hasValue) {
            items.underline = true;
        } else if (key == "strikeout" && !hasValue) {
            items.strikeOut = true;
        } else if ((key == "color" || key == "colour") && hasValue && !value.empty()) {
            items.colour = Lower(value);
            // The branch condition has ruled out an empty value, so the first character exists.
            items.colour[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(items.colour[0])));
        } else {
            throw std::invalid_argument("not an answer item: \"" + item +
                                        "\" (face=, size=, style=, underline, strikeout, color=)");
        }
    }
    return items;
}

}  // namespace glyphhost
