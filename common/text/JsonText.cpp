#include "text/JsonText.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace {
// Collects the top-level members while the reader walks the text. Nested values only move the
// depth: they read as empty text, and neither the stack nor the memory grows with how deep they go.
class TopLevelMembers : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TopLevelMembers>
{
public:
    struct Member
    {
        QString name;
        QString value;
    };

    bool Null() { return scalar(QStringLiteral("null")); }
    bool Bool(bool b) { return scalar(b ? QStringLiteral("true") : QStringLiteral("false")); }
    // Numbers are kept as written.
    bool RawNumber(const char *text, rapidjson::SizeType length, bool copy) { return String(text, length, copy); }
    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        return scalar(QString::fromUtf8(text, int(length)));
    }
    bool Key(const char *text, rapidjson::SizeType length, bool)
    {
        if (m_depth == 1)
            m_members.push_back({QString::fromUtf8(text, int(length)), QString()});
        return true;
    }
    bool StartObject()
    {
        ++m_depth;
        return true;
    }
    bool StartArray()
    {
        if (m_depth == 0)
            return false; // the top must be an object
        ++m_depth;
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool EndArray(rapidjson::SizeType) { return end(); }

    std::vector<Member> takeMembers() { return std::move(m_members); }

private:
    bool scalar(const QString &text)
    {
        if (m_depth == 0)
            return false; // the top must be an object
        if (m_depth == 1)
            m_members.back().value = text;
        return true;
    }
    bool end()
    {
        --m_depth;
        return true;
    }

    long m_depth = 0;
    std::vector<Member> m_members;
};
} // namespace

std::optional<JsonText> JsonText::parseObject(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    rapidjson::MemoryStream bytes(utf8.constData(), size_t(utf8.size()));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes); // skips a BOM
    TopLevelMembers handler;
    rapidjson::Reader reader;
    // Iterative: deep nesting costs heap, never stack. The reader refuses anything but whitespace
    // after the root value.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag
                               | rapidjson::kParseValidateEncodingFlag;
    if (reader.Parse<flags>(input, handler).IsError())
        return std::nullopt;
    JsonText result;
    for (TopLevelMembers::Member &m : handler.takeMembers())
        result.m_members.push_back({std::move(m.name), std::move(m.value)});
    return result;
}

std::optional<QString> JsonText::member(const QString &name) const
{
    for (const Member &m : m_members) {
        if (m.name == name)
            return m.value;
    }
    return std::nullopt;
}
