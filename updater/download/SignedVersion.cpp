/*
 * Splits a trusted comment into words, takes the version from the prefixed word or, when there is
 * none, from the older whole-comment form, and compares it as text with the offered version. No
 * state is kept between calls.
 */
#include "download/SignedVersion.h"

#include <QRegularExpression>

namespace {
const QByteArray versionPrefix = "version:";
const QByteArray legacyPrefix = "zav update ";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QList<QByteArray> wordsOf(const QByteArray &text)
{
    QList<QByteArray> words;
    QByteArray word;
    for (char c : text) {
        if (isBlank(c)) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no blank after it, so the loop leaves it here.
    if (!word.isEmpty())
        words << word;
    return words;
}
} // namespace

bool SignedVersion::isVersionForm(const QString &text)
{
    // "0.10" passes; "01.1" and "1.1.0" do not.
    static const QRegularExpression form(QStringLiteral(R"(^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$)"));
    return form.match(text).hasMatch();
}

QString SignedVersion::word(const QString &version)
{
    return QString::fromLatin1(versionPrefix) + version;
}

SignedVersion::Result SignedVersion::check(const QByteArray &trustedComment, const QString &offeredVersion)
{
    Result result;
    int versionWords = 0;
    for (const QByteArray &word : wordsOf(trustedComment)) {
        if (!word.startsWith(versionPrefix))
            continue;
        ++versionWords;
        // A second version word overwrites the first, but the count then makes the result
        // Malformed.
        result.signedVersion = QString::fromLatin1(word.mid(versionPrefix.size()));
    }
    if (versionWords > 1 || (versionWords == 1 && !isVersionForm(result.signedVersion))) {
        result.verdict = Verdict::Malformed;
        return result;
    }
    if (versionWords == 0) {
        // What make-update wrote before the version word: exactly "zav update M.N".
        const QByteArray rest = trustedComment.mid(legacyPrefix.size());
        // The whole remainder must be a version: "zav update 1.1 beta" leaves "1.1 beta" and ends
        // as Unnamed.
        if (!trustedComment.startsWith(legacyPrefix) || !isVersionForm(QString::fromLatin1(rest))) {
            result.verdict = Verdict::Unnamed;
            return result;
        }
        result.signedVersion = QString::fromLatin1(rest);
    }
    // Without leading zeros a version has one spelling, so comparing text is enough.
    result.verdict = result.signedVersion == offeredVersion ? Verdict::Matches : Verdict::Differs;
    return result;
}
