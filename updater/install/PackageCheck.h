#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a package may hold, decided from its listing before anything is extracted: every path stays
// inside the program folder, and none touches the install's own folders and records.
namespace PackageCheck {
// Empty when every name may be installed; otherwise why not, with the first few names.
QString refusal(const QStringList &names);
// Whether "unzip -Z -s" lists a symbolic link: links could point anywhere, or let later entries be
// written through them. Packages are made with links followed, so any link is foreign.
bool listsLinks(const QByteArray &longListing);
} // namespace PackageCheck
