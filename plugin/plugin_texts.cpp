// The plug-in's descriptive texts and its action template document.
//
// All of them are compile-time constants: loading the module allocates
// nothing, and every query hands out the very same bytes.
#include "plugin_texts.h"

#include "build_info.h"

#define CRLF "\r\n"

const char PluginName[] = GLYPHTROVE_NAME;
const char PluginVersion[] = GLYPHTROVE_VERSION;

const char AuthorInfo[] =
    GLYPHTROVE_PRODUCT CRLF
    "Written by " GLYPHTROVE_COMPANY CRLF
    GLYPHTROVE_WEB CRLF
    GLYPHTROVE_COPYRIGHT;

// The template the host's script editor offers to script authors.
const char ActionXML[] =
    "<ActionTemplates>" CRLF
    "<Action>" CRLF
    "<Name>" GLYPHTROVE_SCRIPT_TABLE ".Show</Name>" CRLF
    "<Description>Show the font dialog.</Description>" CRLF
    "<ReturnValueType>table</ReturnValueType>" CRLF
    "<Arguments>" CRLF
    "<Arg>" CRLF
    "<Name>Font</Name>" CRLF
    "<Description>The initial font.</Description>" CRLF
    "<Type>string</Type>" CRLF
    "<Default></Default>" CRLF
    "<Required>1</Required>" CRLF
    "<EasyMode>" CRLF
    "<Default>\"Arial\"</Default>" CRLF
    "<DataType>string</DataType>" CRLF
    "<Constraints>none</Constraints>" CRLF
    "</EasyMode>" CRLF
    "</Arg>" CRLF
    "<Arg>" CRLF
    "<Name>Size</Name>" CRLF
    "<Description>The initial size.</Description>" CRLF
    "<Type>number</Type>" CRLF
    "<Default>12</Default>" CRLF
    "<Required>1</Required>" CRLF
    "<EasyMode>" CRLF
    "<Default>12</Default>" CRLF
    "<DataType>number</DataType>" CRLF
    "<Constraints>none</Constraints>" CRLF
    "</EasyMode>" CRLF
    "</Arg>" CRLF
    "</Arguments>" CRLF
    "</Action>" CRLF
    "</ActionTemplates>";

const int PluginNameLength = sizeof PluginName - 1;
const int PluginVersionLength = sizeof PluginVersion - 1;
const int AuthorInfoLength = sizeof AuthorInfo - 1;
const int ActionXMLLength = sizeof ActionXML - 1;

static_assert(sizeof ActionXML - 1 == 726, "the action template has 726 characters");
