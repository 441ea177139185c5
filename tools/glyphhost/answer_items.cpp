#include "answer_items.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace glyphhost {

static std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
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
        start = end + 1;
        const size_t equals = item.find('=');
        const std::string key = Lower(item.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : item.substr(equals + 1);
        const bool hasValue = equals != std::string::npos;
        if (key == "face" && hasValue && !value.empty()) {
            items.face = value;
        } else if (key == "size" && hasValue) {
            char* rest = nullptr;
            const long points = std::strtol(value.c_str(), &rest, 10);
            if (value.empty() || *rest != '\0' || points <= 0 || points > 1000)
                throw std::invalid_argument("size must be a whole number of points from 1 to 1000: " + item);
            items.size = static_cast<int>(points);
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
            items.colour[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(items.colour[0])));
        } else {
            throw std::invalid_argument("not an answer item: \"" + item +
                                        "\" (face=, size=, style=, underline, strikeout, color=)");
        }
    }
    return items;
}

}  // namespace glyphhost
