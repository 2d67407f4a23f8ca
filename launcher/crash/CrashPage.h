#pragma once

#include "browser/LocalPage.h"

#include <QByteArray>

// The launcher's own page for a page whose renderer keeps ending: what happened and a "Перезагрузить"
// button, whose one way back is a console command (PageBridge).
class CrashPage : public LocalPage
{
public:
    using LocalPage::LocalPage;

    bool write() const { return LocalPage::write(html()); }
    static QByteArray html();
};
