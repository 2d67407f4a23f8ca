/*
 * Reshapes a locale setting from the environment with one regular expression, so "ru_RU.UTF-8"
 * becomes "ru-RU".
 */
#include "portal/UserLocale.h"

#include <QRegularExpression>

QString userLocaleName(const QProcessEnvironment &env)
{
    QString name;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        name = env.value(QString::fromLatin1(variable));
        // The first non-empty variable decides alone: LC_ALL=C gives "xx" even when LANG is
        // ru_RU.UTF-8.
        if (!name.isEmpty())
            break;
    }
    // language[_territory][.codeset][@modifier]; C and POSIX fail the pattern.
    static const QRegularExpression pattern(QStringLiteral(R"(^([a-z]{2,3})_([A-Z]{2}|[0-9]{3})(?:\.[A-Za-z0-9_-]+)?$)"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return QStringLiteral("xx");
    return match.captured(1) + QLatin1Char('-') + match.captured(2);
}
