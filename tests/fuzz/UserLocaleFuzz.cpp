// The locale rule. Input: LC_ALL, LC_MESSAGES and LANG, one per line; a missing line leaves the
// variable unset. The answer is "xx" or language-territory taken from the first variable set.
#include "FuzzCheck.h"
#include "portal/UserLocale.h"

#include <QList>
#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines = fuzz::bytes(data, size).split('\n');
    const char *names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    QProcessEnvironment env;
    QString chosen;
    for (int i = 0; i < 3 && i < lines.size(); ++i) {
        const QString value = QString::fromUtf8(lines[i]);
        env.insert(QString::fromLatin1(names[i]), value);
        if (chosen.isEmpty())
            chosen = value;
    }

    const QString name = userLocaleName(env);
    if (name == QLatin1String("xx"))
        return 0;
    static const QRegularExpression form(QStringLiteral(R"(^[a-z]{2,3}-(?:[A-Z]{2}|[0-9]{3})$)"));
    FUZZ_CHECK(form.match(name).hasMatch());
    const QString underscore = QString(name).replace(QLatin1Char('-'), QLatin1Char('_'));
    FUZZ_CHECK(chosen == underscore || chosen.startsWith(underscore + QLatin1Char('.')));
    FUZZ_CHECK(!chosen.contains(QLatin1Char('@')));
    return 0;
}
