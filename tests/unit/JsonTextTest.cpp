#include "JsonText.h"

#include <gtest/gtest.h>

struct JsonCase
{
    const char *text;
    const char *member;
    std::optional<QString> expected; // nullopt: the text or the member is missing
    bool isObject;
};

class JsonTextCases : public ::testing::TestWithParam<JsonCase>
{
};

TEST_P(JsonTextCases, ReadsMemberByTextValue)
{
    const JsonCase &c = GetParam();
    const auto json = JsonText::parseObject(QString::fromUtf8(c.text));
    ASSERT_EQ(json.has_value(), c.isObject) << c.text;
    if (json)
        EXPECT_EQ(json->member(QString::fromUtf8(c.member)), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonTextCases,
    ::testing::Values(JsonCase{R"({"status":"200"})", "status", QString("200"), true},
                      JsonCase{R"({"status":200})", "status", QString("200"), true},
                      JsonCase{R"({"version":1.50})", "version", QString("1.50"), true},
                      JsonCase{R"({"v":-0.5e3})", "v", QString("-0.5e3"), true},
                      JsonCase{R"({"a":true,"b":false,"c":null})", "c", QString("null"), true},
                      JsonCase{R"({"a":true})", "a", QString("true"), true},
                      JsonCase{R"({"a":{"x":1}})", "a", QString(""), true},
                      JsonCase{R"({"a":[1,2]})", "a", QString(""), true},
                      JsonCase{R"({"url":"first","url":"second"})", "url", QString("first"), true},
                      JsonCase{R"({"Action":"print"})", "action", std::nullopt, true},
                      JsonCase{" \n\t{\"a\":\"x\"}\r\n ", "a", QString("x"), true},
                      JsonCase{R"({"a":"\u0416\u00e9"})", "a", QString::fromUtf8("Жé"), true},
                      JsonCase{R"({"a":"x"} trailing)", "a", std::nullopt, false},
                      JsonCase{R"({"a":"x"}{"b":1})", "a", std::nullopt, false},
                      JsonCase{R"([{"a":"x"}])", "a", std::nullopt, false},
                      JsonCase{R"("text")", "a", std::nullopt, false},
                      JsonCase{"", "a", std::nullopt, false},
                      JsonCase{R"({"a":)", "a", std::nullopt, false}));
