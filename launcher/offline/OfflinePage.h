#pragma once

#include "browser/LocalPage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The launcher's own page for a missing connection, shown instead of the engine's error page: what
// happened, the servers tried, a countdown to the next try and a "Повторить" button. The button's
// one way back is a console command (PageBridge).
class OfflinePage : public LocalPage
{
public:
    using LocalPage::LocalPage;

    // Writes the page in one piece; false when it could not be written.
    bool write(const QStringList &hosts, int secondsToNextTry) const;

    // The whole page. The hosts are escaped; the script runs under a content policy that names its
    // hash, so no other script could.
    static QByteArray html(const QStringList &hosts, int secondsToNextTry);
};
