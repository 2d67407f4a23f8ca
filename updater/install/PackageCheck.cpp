#include "install/PackageCheck.h"

#include <QRegularExpression>

namespace {
bool leavesTheFolder(const QString &name)
{
    return name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
           name.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// The backup and staging folders and the install's records belong to the install itself.
bool isTheInstallsOwn(const QString &name)
{
    static const QRegularExpression own(QStringLiteral(R"(^(\./)*\.update-(backup(/|$)|stage\.|failed$|closed-early$))"));
    return own.match(name).hasMatch();
}

QString firstFew(const QStringList &names)
{
    return names.mid(0, 3).join(QLatin1Char(' '));
}
} // namespace

QString PackageCheck::refusal(const QStringList &names)
{
    QStringList outside, own;
    for (const QString &name : names) {
        if (leavesTheFolder(name))
            outside.append(name);
        else if (isTheInstallsOwn(name))
            own.append(name);
    }
    if (!outside.isEmpty())
        return QStringLiteral("entries outside the program folder: ") + firstFew(outside);
    if (!own.isEmpty())
        return QStringLiteral("entries in the install's own folders: ") + firstFew(own);
    return {};
}

bool PackageCheck::listsLinks(const QByteArray &longListing)
{
    // One line per entry, its mode first as "ls -l" writes it.
    for (const QByteArray &line : longListing.split('\n')) {
        if (line.startsWith('l'))
            return true;
    }
    return false;
}
