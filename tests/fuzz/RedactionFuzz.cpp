// What the log keeps of a line. Input: a line as any part of the programs might log it; when its first
// line is a host-like word and its second a token, that token is also put where secrets sit in a
// logged line (an address's password and query, a cookie, an authorization header), and none of it
// may survive.
#include "FuzzCheck.h"
#include "log/Redaction.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString line = QString::fromUtf8(input);
    Redaction::text(line);

    QByteArray first, rest;
    fuzz::splitFirstLine(input, &first, &rest);
    const QString host = QString::fromUtf8(first);
    const QString secret = QString::fromUtf8(rest.left(rest.indexOf('\n')));
    static const QRegularExpression hostForm(QStringLiteral("^[a-z0-9.-]{1,40}$"));
    static const QRegularExpression secretForm(QStringLiteral("^[A-Za-z0-9]{6,40}$"));
    if (!hostForm.match(host).hasMatch() || !secretForm.match(secret).hasMatch())
        return 0;
    const QString template_ = QStringLiteral("request https://user:%1@%2:3128/doc.pdf?token=%1#%1 sent; "
                                             "Cookie: session=%1");
    if (template_.contains(secret) || host.contains(secret))
        return 0;
    const QString logged = Redaction::text(template_.arg(secret, host));
    FUZZ_CHECK(!logged.contains(secret));
    FUZZ_CHECK(logged.contains(host));
    FUZZ_CHECK(!Redaction::text(QStringLiteral("Proxy-Authorization: Basic ") + secret).contains(secret));
    return 0;
}
