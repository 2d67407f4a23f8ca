/*
 * Feeds JSON texts to JsonText::parseObject and checks two things for each: whether the text is
 * accepted as one object, and what text member() gives for one name. Small helpers build the
 * inputs a plain literal can't hold, such as bytes with a NUL inside or a million nested brackets.
 * The table fixes the reader's rules: scalars come back as text, objects and arrays as empty text,
 * and malformed input gives no object at all.
 */
#include "text/JsonText.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct JsonCase
{
    const char *name;
    std::string text; // UTF-8 bytes, read as the callers read them
    const char *member;
    std::optional<QString> expected; // nullopt: the text is not one object, or the member is missing
    // Tells apart the two meanings of nullopt in expected: with true the object was read but lacks
    // the member, as for "action" against {"Action":"print"}; with false the whole text is
    // refused.
    bool isObject;
};

// GoogleTest finds this overload by the argument's type and prints the name, so a failure doesn't
// dump the case's raw bytes.
void PrintTo(const JsonCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string bytes(const char *text, size_t length)
{
    // The length is passed on because a string built from the pointer alone would end at the first
    // NUL. It counts the NUL too: {"a":"x\0y"} is 11 bytes.
    return std::string(text, length);
}

std::string repeated(const char *piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// {"a": [[[…]]] } with `levels` arrays, closed or left open.
std::string arraysInMember(int levels, bool closed)
{
    // Two levels, closed, give {"a":[[]],"b":"after"}; the member b shows that reading goes on
    // correctly behind the nesting. Left open, the text ends after the last opening bracket.
    return "{\"a\":" + repeated("[", levels) + (closed ? repeated("]", levels) + ",\"b\":\"after\"}" : "");
}

// {"a":{"a":{…"a":1…}}} with `levels` objects in all, closed or left open.
std::string nestedObjects(int levels, bool closed)
{
    // Two levels, closed, give {"a":{"a":1}}. The outermost a is then an object, so its expected
    // text is empty, while one level would give 1.
    return repeated("{\"a\":", levels) + "1" + (closed ? repeated("}", levels) : "");
}

class JsonTextCases : public ::testing::TestWithParam<JsonCase>
{
};

TEST_P(JsonTextCases, ReadsMemberByTextValue)
{
    const JsonCase &c = GetParam();
    // The explicit size carries embedded NULs into the QString; without it the conversion would
    // stop at the first one and the NUL cases would test a shorter text.
    const auto json = JsonText::parseObject(QString::fromUtf8(c.text.data(), int(c.text.size())));
    // Ends the test on a mismatch. For a refused text nothing more is checked, since there is no
    // object to ask.
    ASSERT_EQ(json.has_value(), c.isObject);
    if (json)
        EXPECT_EQ(json->member(QString::fromUtf8(c.member)), c.expected);
}

// Number cases check that the spelling survives: 1.50 keeps its zero, and an integer of 30 digits
// isn't rounded through a double. The very deep cases guard against a reader that recurses once
// per level, which could run out of stack at 1 000 000 levels; both closed and unclosed nesting
// must end in a normal answer.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonTextCases,
    ::testing::Values(
        JsonCase{"string", R"({"status":"200"})", "status", QString("200"), true},
        JsonCase{"integer as written", R"({"status":200})", "status", QString("200"), true},
        JsonCase{"fraction as written", R"({"version":1.50})", "version", QString("1.50"), true},
        JsonCase{"exponent as written", R"({"v":-0.5e3})", "v", QString("-0.5e3"), true},
        JsonCase{"integer wider than 64 bits", R"({"v":123456789012345678901234567890})", "v",
                 QString("123456789012345678901234567890"), true},
        JsonCase{"huge exponent", R"({"v":1e999999999})", "v", std::nullopt, false},
        JsonCase{"null", R"({"a":true,"b":false,"c":null})", "c", QString("null"), true},
        JsonCase{"true", R"({"a":true})", "a", QString("true"), true},
        JsonCase{"object as empty text", R"({"a":{"x":1}})", "a", QString(""), true},
        JsonCase{"array as empty text", R"({"a":[1,2]})", "a", QString(""), true},
        JsonCase{"nested name is not a member", R"({"x":{"a":"inner"},"a":"outer"})", "a", QString("outer"), true},
        JsonCase{"first of repeated names", R"({"url":"first","url":"second"})", "url", QString("first"), true},
        JsonCase{"names compare exactly", R"({"Action":"print"})", "action", std::nullopt, true},
        JsonCase{"whitespace around", " \n\t{\"a\":\"x\"}\r\n ", "a", QString("x"), true},
        JsonCase{"byte-order mark before the object", "\xEF\xBB\xBF{\"a\":\"x\"}", "a", QString("x"), true},
        JsonCase{"escapes", R"({"a":"\u0416\u00e9"})", "a", QString::fromUtf8("Жé"), true},
        JsonCase{"paired surrogate escapes", R"({"a":"\ud83d\ude00"})", "a", QString::fromUtf8("😀"), true},
        JsonCase{"lone high surrogate escape", R"({"a":"\ud800"})", "a", std::nullopt, false},
        JsonCase{"surrogates in the wrong order", R"({"a":"\ude00\ud83d"})", "a", std::nullopt, false},
        // Callers decode bytes as UTF-8 first: a broken sequence arrives as the replacement character.
        JsonCase{"invalid UTF-8 in a string", "{\"a\":\"x\xFFy\"}", "a", QString::fromUtf8("x\uFFFDy"), true},
        JsonCase{"escaped NUL kept", R"({"a":"x\u0000y"})", "a", QString::fromUtf8("x\0y", 3), true},
        JsonCase{"raw NUL in a string", bytes("{\"a\":\"x\0y\"}", 11), "a", std::nullopt, false},
        JsonCase{"NUL before the object", bytes("\0{\"a\":\"x\"}", 10), "a", std::nullopt, false},
        // The reader stops at a NUL as at the end of the text.
        JsonCase{"NUL after the object", bytes("{\"a\":\"x\"}\0{", 11), "a", QString("x"), true},
        JsonCase{"trailing comma in the object", R"({"a":1,})", "a", std::nullopt, false},
        JsonCase{"trailing comma in an array", R"({"a":[1,]})", "a", std::nullopt, false},
        JsonCase{"text after the object", R"({"a":"x"} trailing)", "a", std::nullopt, false},
        JsonCase{"second object after the first", R"({"a":"x"}{"b":1})", "a", std::nullopt, false},
        JsonCase{"array at the top", R"([{"a":"x"}])", "a", std::nullopt, false},
        JsonCase{"string at the top", R"("text")", "a", std::nullopt, false},
        JsonCase{"empty text", "", "a", std::nullopt, false},
        JsonCase{"cut after a name", R"({"a":)", "a", std::nullopt, false},
        JsonCase{"10 arrays in a member", arraysInMember(10, true), "b", QString("after"), true},
        JsonCase{"100 000 arrays in a member", arraysInMember(100000, true), "b", QString("after"), true},
        JsonCase{"1 000 000 arrays in a member", arraysInMember(1000000, true), "a", QString(""), true},
        JsonCase{"1 000 000 arrays in a member, never closed", arraysInMember(1000000, false), "a", std::nullopt,
                 false},
        JsonCase{"10 objects", nestedObjects(10, true), "a", QString(""), true},
        JsonCase{"100 000 objects", nestedObjects(100000, true), "a", QString(""), true},
        JsonCase{"1 000 000 objects, never closed", nestedObjects(1000000, false), "a", std::nullopt, false},
        JsonCase{"10 arrays at the top", repeated("[", 10) + repeated("]", 10), "a", std::nullopt, false},
        JsonCase{"1 000 000 arrays at the top", repeated("[", 1000000) + repeated("]", 1000000), "a", std::nullopt,
                 false},
        JsonCase{"the console line that once crashed", "{\"action\":" + repeated("[", 300000), "action", std::nullopt,
                 false}),
    NamedRows());

} // namespace
