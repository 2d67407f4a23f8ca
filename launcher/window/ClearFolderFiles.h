#pragma once

#include <QString>

enum class FolderRecursion { TopLevelOnly, IntoSubfolders };

// Deletes every file in folder, read-only ones included (they are made writable first); subfolders
// stay, and with IntoSubfolders their files go the same way. A missing folder, a file that cannot be
// deleted or an unreadable entry is skipped without a word.
void ClearFolderFiles(const QString &folder, FolderRecursion recursion);
