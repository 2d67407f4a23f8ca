#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Which navigations may open a local file. Portal pages run without the same-origin policy, so a
// frame of theirs that showed a local file (a folder listing, a key, a settings file) would be theirs
// to read and send anywhere. Only the launcher's own pages (the loader page, the offline page) open
// from the disk, and only as the whole page.
class LocalFileGate
{
public:
    enum class Frame { Main, Sub };

    // Without the pages' addresses no local file opens.
    explicit LocalFileGate(const QStringList &ownPageUrls = {});

    bool allows(const QUrl &target, Frame frame) const;

private:
    QStringList m_pagePaths;
};
