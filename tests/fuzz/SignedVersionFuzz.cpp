// The version a package's signature vouches for. Input: the offered version on the first line, the
// signature's trusted comment after it. A package is taken only for the version its comment names,
// or, from before the comment named one, when it names no version at all.
#include "FuzzCheck.h"
#include "download/SignedVersion.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray offered, comment;
    fuzz::splitFirstLine(fuzz::bytes(data, size), &offered, &comment);
    const QString offeredVersion = QString::fromUtf8(offered);
    const SignedVersion::Result result = SignedVersion::check(comment, offeredVersion);

    static const QRegularExpression separators(QStringLiteral("[ \\t]+"));
    const QStringList words = QString::fromUtf8(comment).split(separators, Qt::SkipEmptyParts);
    int versionWords = 0;
    for (const QString &word : words)
        versionWords += word.startsWith(QLatin1String("version:")) ? 1 : 0;

    switch (result.verdict) {
    case SignedVersion::Verdict::Matches:
        // By the version word, or by the form make-update wrote before the word existed.
        FUZZ_CHECK(result.signedVersion == offeredVersion);
        FUZZ_CHECK((versionWords == 1 && words.contains(SignedVersion::word(offeredVersion))) ||
                   (versionWords == 0 && QString::fromUtf8(comment).contains(offeredVersion)));
        break;
    case SignedVersion::Verdict::Unnamed:
        FUZZ_CHECK(versionWords == 0 && result.signedVersion.isEmpty());
        break;
    case SignedVersion::Verdict::Differs:
        FUZZ_CHECK(!result.signedVersion.isEmpty() && result.signedVersion != offeredVersion);
        break;
    case SignedVersion::Verdict::Malformed:
        FUZZ_CHECK(!result.accepted());
        break;
    }
    return 0;
}
