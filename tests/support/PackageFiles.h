#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Update packages and program folders as the install tests build and compare them.

struct Entry
{
    QString name;
    QByteArray content;
    int mode = 0644;
    bool symlink = false; // content is the link target
    QString source;       // when set, the content is this file's (large program files stay out of memory)
};

// Writes a zip with exactly the names given, hostile ones included, which zip(1) would not make.
bool writeZip(const QString &file, const QList<Entry> &entries);

// Relative path -> content (or "-> target" for links, "<dir>" for folders) of everything in a folder,
// with each mode as "<path> (mode)"; the logs left out.
QMap<QString, QByteArray> snapshot(const QString &dir);
