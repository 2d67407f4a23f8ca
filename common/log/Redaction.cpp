/*
 * Rewrites text so that the credentials, queries, fragments and cookie values it recognises become
 * an ellipsis while the rest stays readable. text() first walks over the addresses that have a
 * scheme and rebuilds each from its captured groups, then runs three replacements over the whole
 * result. url() is the same pass applied to a single address. Each pattern is a function-local
 * static, so it is built once, on first use.
 */
#include "log/Redaction.h"

#include <QRegularExpression>

namespace {
const QString hidden = QStringLiteral("…");

// scheme://[userinfo@]authority[path][?query][#fragment], up to a blank, a quote or an angle bracket.
const QRegularExpression &addressPattern()
{
    // Groups: 1 the scheme with "://", 2 the user information with its "@", 3 host and port, 4 the
    // path, 5 everything from the first "?" or "#".
    static const QRegularExpression pattern(
        QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.-]*://)([^\s"'<>/?#@]*@)?([^\s"'<>/?#]*)([^\s"'<>?#]*)([?#][^\s"'<>]*)?)"));
    return pattern;
}

const QRegularExpression &bareCredentialPattern()
{
    // The lookbehind lets a match begin only at the start of the text or after a blank, "=", "("
    // or a quote: "proxy=u:p@h:1" becomes "proxy=…@h:1".
    static const QRegularExpression pattern(QStringLiteral(R"((?<![^\s=("'])[^\s"'<>/:@=]+:[^\s"'<>/@]+@)"));
    return pattern;
}

const QRegularExpression &cookiePattern()
{
    // "Cookie: …", "Set-Cookie: …", "cookie=…" and the like, up to the end of the line.
    static const QRegularExpression pattern(QStringLiteral(R"(\b((?:set-)?cookies?\s*[:=]\s*).*$)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    return pattern;
}

const QRegularExpression &credentialPattern()
{
    // "Proxy-Authorization: …" and "Authorization: …" headers.
    static const QRegularExpression pattern(QStringLiteral(R"(\b((?:proxy-)?authorization\s*[:=]\s*).*$)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    return pattern;
}
} // namespace

QString Redaction::url(const QString &address)
{
    return text(address);
}

QString Redaction::text(const QString &line)
{
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = addressPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between the previous address and this one unchanged.
        result += line.mid(from, match.capturedStart() - from);
        result += match.captured(1);
        if (match.capturedLength(2) > 0)
            result += hidden + QLatin1Char('@');
        result += match.captured(3) + match.captured(4);
        if (match.capturedLength(5) > 0)
            result += match.captured(5).left(1) + hidden;
        from = match.capturedEnd();
    }
    // The rest after the last address, or the whole line when there was none.
    result += line.mid(from);
    // user:password@host without a scheme, as curl takes a proxy.
    result.replace(bareCredentialPattern(), hidden + QLatin1Char('@'));
    // "\\1" puts the name and separator back, so "Cookie: a=b; c=d" becomes "Cookie: …".
    result.replace(cookiePattern(), QStringLiteral("\\1") + hidden);
    result.replace(credentialPattern(), QStringLiteral("\\1") + hidden);
    return result;
}
