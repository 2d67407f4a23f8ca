#include "find/FindStatus.h"

QString FindStatus::text(const QString &searched, int activeMatch, int numberOfMatches)
{
    if (searched.isEmpty())
        return {};
    if (numberOfMatches <= 0)
        return QStringLiteral("Нет совпадений");
    // The engine counts from 1; before it has moved to a match it reports 0.
    return QStringLiteral("%1 из %2").arg(qBound(0, activeMatch, numberOfMatches)).arg(numberOfMatches);
}
