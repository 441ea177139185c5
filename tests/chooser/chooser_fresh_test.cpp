// The chooser before any run, in a process of its own.
#include <gtest/gtest.h>

#include <cstring>

#include "font_chooser.h"

TEST(ChooserFresh, NoRunYetGivesAnEmptyFaceName)
{
    char face[LF_FACESIZE];
    std::memset(face, 'x', sizeof face);
    FaceName(face);
    EXPECT_STREQ(face, "");
    EXPECT_EQ(PointSize(), 0);
    EXPECT_EQ(StyleFlags(), 0u);
    EXPECT_EQ(Colour(), 0u);
}
