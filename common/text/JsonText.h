#pragma once

#include <QString>

#include <optional>
#include <vector>

// Reads a text as one JSON object with only whitespace around it and gives members by their text
// value: strings as they are, numbers as written, true/false/null as "true"/"false"/"null", objects
// and arrays as empty text. Names compare exactly; where a name repeats, the first member counts.
class JsonText
{
public:
    // Empty when the text is not one JSON object.
    static std::optional<JsonText> parseObject(const QString &text);

    // Empty when the object has no such member.
    std::optional<QString> member(const QString &name) const;

private:
    struct Member
    {
        QString name;
        QString value;
    };
    std::vector<Member> m_members;
};
