#pragma once

#include <QString>
#include <QUrl>

// Which navigations may open a local file. Portal pages run without the same-origin policy, so a
// frame of theirs that showed a local file (a folder listing, a key, a settings file) would be theirs
// to read and send anywhere. Only the launcher's own loader page opens from the disk, and only as the
// whole page.
class LocalFileGate
{
public:
    enum class Frame { Main, Sub };

    // Without the loader page's address no local file opens.
    explicit LocalFileGate(const QString &loaderPageUrl = {});

    bool allows(const QUrl &target, Frame frame) const;

private:
    QString m_loaderPath;
};
