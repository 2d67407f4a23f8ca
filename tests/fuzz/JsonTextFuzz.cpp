// The JSON member reader, checked against RapidJSON's document reader: the same text must be an
// object for both, and every top-level member must read as the document's first member of that name.
#include "FuzzCheck.h"
#include "text/JsonText.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>

namespace {
// The reader's rule for a member's text: scalars as written, objects and arrays empty.
QString textOf(const rapidjson::Value &value)
{
    if (value.IsString())
        return QString::fromUtf8(value.GetString(), int(value.GetStringLength()));
    if (value.IsNull())
        return QStringLiteral("null");
    if (value.IsBool())
        return value.GetBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Callers hand the reader decoded text: the page's console line, or the manifest read as UTF-8.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<JsonText> json = JsonText::parseObject(text);

    const QByteArray utf8 = text.toUtf8();
    rapidjson::MemoryStream bytes(utf8.constData(), size_t(utf8.size()));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
    rapidjson::Document document; // a pool allocator: freeing a deep document does not recurse
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag
                               | rapidjson::kParseValidateEncodingFlag;
    document.ParseStream<flags>(input);
    const bool isObject = !document.HasParseError() && document.IsObject();
    FUZZ_CHECK(json.has_value() == isObject);
    if (!json)
        return 0;

    for (auto m = document.MemberBegin(); m != document.MemberEnd(); ++m) {
        const QString name = QString::fromUtf8(m->name.GetString(), int(m->name.GetStringLength()));
        const std::optional<QString> value = json->member(name);
        FUZZ_CHECK(value.has_value());
        FUZZ_CHECK(value == json->member(name));
        const auto first = document.FindMember(m->name);
        FUZZ_CHECK(*value == textOf(first->value));
    }
    // A name the object does not hold reads as missing.
    if (!document.HasMember("\x01missing"))
        FUZZ_CHECK(!json->member(QStringLiteral("\x01missing")));
    return 0;
}
