// The metadata queries, the action template and the author text, read from
// the built module as the host reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "build_info.h"
#include "plugin_module.h"
#include "plugin_texts.h"
#include "test_support.h"

namespace {

// Ties a query to the label used in failure messages and, where the text is short and fixed, to
// the text it must give.
struct QueryCase {
    const char* name;
    // A pointer to a data member that itself holds a function pointer, so a call takes two steps:
    // .* picks the export out of module.exports(), then the result is called with buffer and size.
    glyphhost::ModuleExports::Query glyphhost::ModuleExports::*query;
    const char* expected;  // nullptr: checked by its own test
};

const QueryCase Queries[] = {
    {"PluginName", &glyphhost::ModuleExports::irPlg_GetPluginName, "Glyphtrove"},
    {"PluginVersion", &glyphhost::ModuleExports::irPlg_GetPluginVersion, GLYPHTROVE_VERSION},
    {"AuthorInfo", &glyphhost::ModuleExports::irPlg_GetAuthorInfo, nullptr},
    {"ActionXML", &glyphhost::ModuleExports::irPlg_GetPluginActionXML, nullptr},
    {"LuaVersion", &glyphhost::ModuleExports::irPlg_GetLuaVersion, "Lua 5.0.2"},
};

// GoogleTest builds the fixture anew for each test, so no test works through a PluginModule object
// that another one has used.
class MetadataTest : public ::testing::Test {
protected:
    const glyphhost::PluginModule module{testsupport::ModulePath()};
};

// The lines without their separators; ActionTemplateIsExact joins them with CR LF. A changed line
// also changes the sizes 726 and 727 used in the tests.
const char* const ActionTemplateLines[] = {
    "<ActionTemplates>", "<Action>", "<Name>Glyphtrove.Show</Name>",
    "<Description>Show the font dialog.</Description>",
    "<ReturnValueType>table</ReturnValueType>", "<Arguments>", "<Arg>",
    "<Name>Font</Name>", "<Description>The initial font.</Description>",
    "<Type>string</Type>", "<Default></Default>", "<Required>1</Required>",
    "<EasyMode>", "<Default>\"Arial\"</Default>", "<DataType>string</DataType>",
    "<Constraints>none</Constraints>", "</EasyMode>", "</Arg>", "<Arg>",
    "<Name>Size</Name>", "<Description>The initial size.</Description>",
    "<Type>number</Type>", "<Default>12</Default>", "<Required>1</Required>",
    "<EasyMode>", "<Default>12</Default>", "<DataType>number</DataType>",
    "<Constraints>none</Constraints>", "</EasyMode>", "</Arg>", "</Arguments>",
    "</Action>", "</ActionTemplates>",
};

// Splits at CR LF pairs only; a lone CR or LF stays inside its line. "a\r\nb" gives "a" and "b",
// and a text that ends in CR LF gives an empty last line, which the callers test for.
std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    // What follows the last separator is kept even when empty, so the result has one line more
    // than there are separators and is never empty.
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

// Every query against the copy protocol: the text and its NUL are written only
// when both fit; nothing before the buffer, past the NUL or past the size changes.
TEST_F(MetadataTest, CopyProtocolForEverySize)
{
    const unsigned char Fill = 'x';
    const size_t Guard = 16;
    for (const QueryCase& q : Queries) {
        // The length of this text sets the sizes tried below, so the test follows the module's
        // texts without fixed numbers.
        const std::string text = glyphhost::ReadModuleText(module.exports().*q.query, q.name);
        const int length = static_cast<int>(text.size());
        if (q.expected != nullptr) {
            EXPECT_EQ(text, q.expected) << q.name;
        }

        // The edge lies between length and length + 1. For "Glyphtrove", 10 characters long, sizes
        // 9 and 10 must be refused, and 11 is the first that holds the NUL too.
        for (int size : {-1, 0, 1, length - 1, length, length + 1, length + 2, 4096}) {
            SCOPED_TRACE(std::string(q.name) + " size " + std::to_string(size));
            // Sizes -1 and 0 leave only the two guards, with the buffer pointing between them, so
            // even a single byte written would show.
            const size_t room = size > 0 ? size : 0;
            std::vector<unsigned char> memory(Guard + room + Guard, Fill);
            char* buffer = reinterpret_cast<char*>(memory.data() + Guard);

            const int result = (module.exports().*q.query)(buffer, size);

            // Starts as the untouched memory, so after a refusal the comparison demands that not
            // one byte has changed, guards included.
            std::vector<unsigned char> expected(memory.size(), Fill);
            if (size > length) {
                EXPECT_EQ(result, length);
                std::memcpy(expected.data() + Guard, text.c_str(), length + 1);
            } else {
                EXPECT_EQ(result, -1);
            }
            EXPECT_EQ(memory, expected);
        }
    }
}

// The last byte the caller owns may sit right before an inaccessible page:
// a write past the size would fault here.
TEST_F(MetadataTest, NoWritePastTheSizeAtAPageEdge)
{
    for (const QueryCase& q : Queries) {
        const int length = static_cast<int>(glyphhost::ReadModuleText(module.exports().*q.query, q.name).size());
        for (int size : {length, length + 1}) {
            testsupport::GuardedBuffer buffer(size);
            std::memset(buffer.data(), 'x', size);
            // At length + 1 the NUL lands on the very last byte the caller owns; at length the
            // query must refuse.
            EXPECT_EQ((module.exports().*q.query)(buffer.data(), size), size > length ? length : -1) << q.name;
        }
    }
}

// The size given would hold the 726-byte action template several times over, so the refusal has to
// come from the null pointer.
TEST_F(MetadataTest, NullBufferIsRefused)
{
    for (const QueryCase& q : Queries)
        EXPECT_EQ((module.exports().*q.query)(nullptr, 4096), -1) << q.name;
}

TEST_F(MetadataTest, RepeatedCallsGiveTheSameBytes)
{
    for (const QueryCase& q : Queries) {
        // Different fills make a byte that the query counts but does not write show up as a
        // difference. The strings compared take in the NUL, hence a + 1.
        std::vector<char> first(2048, 'a'), second(2048, 'b');
        const int a = (module.exports().*q.query)(first.data(), 2048);
        const int b = (module.exports().*q.query)(second.data(), 2048);
        ASSERT_EQ(a, b) << q.name;
        EXPECT_EQ(std::string(first.data(), a + 1), std::string(second.data(), b + 1)) << q.name;
    }
}

TEST_F(MetadataTest, ActionTemplateIsExact)
{
    const std::string xml = module.ActionXml();
    EXPECT_EQ(xml.size(), static_cast<size_t>(ActionXMLLength));

    std::string expected;
    for (const char* line : ActionTemplateLines)
        expected += std::string(line) + "\r\n";
    expected.resize(expected.size() - 2);
    EXPECT_EQ(xml, expected);

    const std::vector<std::string> lines = SplitCrLf(xml);
    ASSERT_EQ(lines.size(), 33u);
    for (const std::string& line : lines) {
        ASSERT_FALSE(line.empty());
        EXPECT_NE(line.front(), ' ') << line;
        EXPECT_NE(line.back(), ' ') << line;
        for (unsigned char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "control or non-ASCII byte in " << line;
    }
}

TEST_F(MetadataTest, ActionTemplateFitsOnlyWithRoomForItsTerminator)
{
    const int length = ActionXMLLength;
    std::vector<char> buffer(1024, 'x');
    ASSERT_LT(length, 1024);
    EXPECT_EQ(module.exports().irPlg_GetPluginActionXML(buffer.data(), 100), -1);
    EXPECT_EQ(module.exports().irPlg_GetPluginActionXML(buffer.data(), length), -1);
    EXPECT_EQ(module.exports().irPlg_GetPluginActionXML(buffer.data(), length + 1), length);
    EXPECT_EQ(module.exports().irPlg_GetPluginActionXML(buffer.data(), 1024), length);
    EXPECT_EQ(buffer[length], '\0');
    EXPECT_EQ(std::string(buffer.data(), 19), "<ActionTemplates>\r\n");
    EXPECT_EQ(std::string(buffer.data() + length - 29, 29), "</Action>\r\n</ActionTemplates>");
}

TEST_F(MetadataTest, AuthorTextHasFourLines)
{
    const std::string author = module.AuthorInfo();
    const std::vector<std::string> lines = SplitCrLf(author);
    // Must stop the test on failure, as lines[3] and the substr of the last two characters below
    // rely on there being four lines.
    ASSERT_EQ(lines.size(), 4u) << author;
    EXPECT_EQ(lines[0], "Glyphtrove Action Plugin");
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.empty());
        // SplitCrLf has removed the pairs, so a CR or LF still found in a line stood alone in the
        // text.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a lone CR or LF in " << line;
    }
    EXPECT_NE(author.substr(author.size() - 2), "\r\n");
    EXPECT_NE(lines[3].find("2026"), std::string::npos) << "the rights notice carries the year";
}
