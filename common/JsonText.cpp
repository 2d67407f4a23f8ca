/*
 * Parses a text whose root must be a JSON object and flattens it into name and text pairs in
 * document order, which member() then searches. Types are not kept: the number 1 and the string
 * "1" read the same.
 */
#include "JsonText.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace {
QString textValue(const rapidjson::Value &value)
{
    switch (value.GetType()) {
    case rapidjson::kStringType:
    case rapidjson::kNumberType: // numbers are kept as written (parsed as strings)
        return QString::fromUtf8(value.GetString(), int(value.GetStringLength()));
    case rapidjson::kTrueType:
        return QStringLiteral("true");
    case rapidjson::kFalseType:
        return QStringLiteral("false");
    case rapidjson::kNullType:
        return QStringLiteral("null");
    default:
        // Objects and arrays end here: the member stays listed, with a null QString as its value.
        return QString();
    }
}
} // namespace

std::optional<JsonText> JsonText::parseObject(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    rapidjson::Document document;
    // The default parse refuses anything but whitespace after the root value.
    constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    // Numbers kept as strings hold their digits: 1.50 stays "1.50" instead of passing through a
    // double.
    document.Parse<flags>(utf8.constData(), size_t(utf8.size()));
    if (document.HasParseError() || !document.IsObject())
        return std::nullopt;
    JsonText result;
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
        result.m_members.push_back(
            {QString::fromUtf8(it->name.GetString(), int(it->name.GetStringLength())), textValue(it->value)});
    }
    return result;
}

std::optional<QString> JsonText::member(const QString &name) const
{
    // The first match wins: {"a":1,"a":2} gives "1" for a.
    for (const Member &m : m_members) {
        if (m.name == name)
            return m.value;
    }
    return std::nullopt;
}
