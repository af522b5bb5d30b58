#include "scripting/StringUtility.h"

#include <gtest/gtest.h>

namespace {

using Fields = std::vector<std::string>;

TEST(StringUtilityTest, SplitsOneLineIntoFields) {
    struct Case {
        const char* line;
        char spliter;
        Fields expected;
    };
    const Case cases[] = {
        {"a,b", ',', {"a", "b"}},
        {"a,,b", ',', {"a", "", "b"}},    // two separators: an empty field between
        {"a,b,", ',', {"a", "b"}},        // a separator at the end adds none
        {",a", ',', {"", "a"}},           // one at the start: an empty first field
        {"\"q\",b", ',', {"q", "", "b"}}, // a separator right after a closing quote: an empty field
        {"\"x,y\"", ',', {"x,y"}},        // separators inside quotes belong to the field
        {"  a  ,b", ',', {"a  ", "b"}},   // leading spaces dropped, trailing ones kept
        {"\"abc,d", ',', {"abc", "d"}},   // an unmatched quote is dropped and the line read on
        {"a\"b,c", ',', {"a\"b", "c"}},   // a quote inside a bare field is part of it
        {"\"\",x", ',', {"", "", "x"}},   // an empty quoted field
        {"", ',', {}},
        {"   ", ',', {}},
        {",", ',', {""}},
        {"1;2 3;;4", ';', {"1", "2 3", "", "4"}}, // any separator character
        {"a b", ' ', {"a", "b"}},                 // a space separator: spaces are skipped first
        {"tail", ',', {"tail"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Vaskor::StringUtility::Split(c.line, c.spliter), c.expected) << c.line;
}

} // namespace
