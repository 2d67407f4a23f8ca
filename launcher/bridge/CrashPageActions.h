#pragma once

#include <QString>

// What the page bridge needs of the crash recovery. Main thread only.
class CrashPageActions
{
public:
    virtual ~CrashPageActions() = default;

    // Whether url is the launcher's own page for a page whose renderer keeps ending.
    virtual bool isCrashPage(const QString &url) const = 0;
    // That page's button: the page that crashed is loaded again.
    virtual void reloadAfterCrash() = 0;
};
