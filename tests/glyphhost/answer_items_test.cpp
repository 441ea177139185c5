// The --answer items, read into the dialog driver's answer.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "answer_items.h"

TEST(AnswerItems, ReadsEveryItem)
{
    const dialogdriver::Answer items =
        glyphhost::ParseAnswerItems("face=DejaVu Sans,size=14,style=bold-italic,underline,strikeout,color=blue");
    EXPECT_TRUE(items.confirm);
    EXPECT_EQ(items.face, "DejaVu Sans");
    EXPECT_EQ(items.sizeText, "14");
    EXPECT_EQ(items.style, dialogdriver::Style::BoldItalic);
    EXPECT_TRUE(items.underline);
    EXPECT_TRUE(items.strikeOut);
    EXPECT_EQ(items.colour, "Blue");

    // Empty text is valid and means OK with everything left as the dialog was preset; only the
    // confirm flag is set.
    const dialogdriver::Answer keep = glyphhost::ParseAnswerItems("");
    EXPECT_TRUE(keep.confirm);
    EXPECT_EQ(keep.face, "");
    EXPECT_EQ(keep.sizeText, "");
    EXPECT_EQ(keep.style, dialogdriver::Style::Keep);
    EXPECT_FALSE(keep.underline || keep.strikeOut);
    EXPECT_EQ(keep.colour, "");

    // Names of styles and colours are taken in any case, and the key may be spelt color or colour.
    // The colour comes back as the dialog's list spells it, so RED becomes Red.
    EXPECT_EQ(glyphhost::ParseAnswerItems("style=REGULAR,colour=RED").style, dialogdriver::Style::Regular);
    EXPECT_EQ(glyphhost::ParseAnswerItems("style=italic").style, dialogdriver::Style::Italic);
    EXPECT_EQ(glyphhost::ParseAnswerItems("colour=RED").colour, "Red");
    // A size as the size box takes it, kept as written for the dialog to read.
    for (const char* size : {"10.5", "8", "0.5", "1000", "999.99"})
        EXPECT_EQ(glyphhost::ParseAnswerItems(std::string("size=") + size).sizeText, size);
}

TEST(AnswerItems, RejectsUnknownOrMalformedItems)
{
    // The sizes mark the limits: 0.5 and 1000 are read above, while 0.0 and 1000.5 are refused. A
    // decimal point needs digits on both sides, and an empty item between two commas is an error,
    // unlike wholly empty text.
    for (const char* text : {"size=0", "size=12x", "size=", "size=0.0", "size=1000.5", "size=10.5.1",
                             "size=-12", "size=1e2", "size=12.", "size=.5", "size= 12", "style=heavy", "color", "face=", "bogus",
                             "underline=yes", "face=Arial,,size=3"})
        EXPECT_THROW(glyphhost::ParseAnswerItems(text), std::invalid_argument) << text;
}
