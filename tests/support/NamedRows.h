#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>

// The test names of a case table's rows, for INSTANTIATE_TEST_SUITE_P(Table, Fixture, Values(...),
// NamedRows()): each row carries its name as `name`. A name written as words ("404 answer, cut
// mid-way") becomes one identifier ("404AnswerCutMidWay"); an identifier stays as it is. Rows of
// testing::Combine(...) are named by their parts' names joined with "_".
struct NamedRows
{
    static std::string identifier(const std::string &name)
    {
        std::string result;
        bool wordStart = true;
        for (const char c : name) {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                result += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                wordStart = false;
            } else {
                wordStart = true;
            }
        }
        return result;
    }

    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return identifier(info.param.name);
    }

    template <typename... Parts>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<Parts...>> &info) const
    {
        return std::apply(
            [](const auto &first, const auto &...rest) {
                std::string result = identifier(first.name);
                ((result += "_" + identifier(rest.name)), ...);
                return result;
            },
            info.param);
    }
};
