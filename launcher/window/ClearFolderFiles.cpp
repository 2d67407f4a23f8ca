/*
 * Empties a folder of its files by walking it entry by entry, calling itself for subfolders when
 * asked. Each call has its own iterator and error code, so trouble in a subfolder does not stop
 * its parent's walk.
 */
#include "window/ClearFolderFiles.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
void clearFolder(const fs::path &folder, FolderRecursion recursion)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    const fs::directory_iterator end;
    while (!error && it != end) {
        const fs::path entry = it->path();
        // symlink_status: a link is removed as an entry of its own; what it points to is never touched.
        const fs::file_status status = it->symlink_status(error);
        if (!error) {
            if (fs::is_directory(status)) {
                if (recursion == FolderRecursion::IntoSubfolders)
                    clearFolder(entry, recursion);
            } else {
                std::error_code ignored;
                // A link is not a regular file here, so its target's permissions are left alone.
                if (fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none)
                    fs::permissions(entry, fs::perms::owner_write, fs::perm_options::add, ignored);
                fs::remove(entry, ignored);
            }
        }
        // Forgets a failed status query so the walk goes on; only a failing increment ends it
        // early.
        error.clear();
        it.increment(error);
    }
}
} // namespace

void ClearFolderFiles(const QString &folder, FolderRecursion recursion)
{
    clearFolder(fs::path(QFile::encodeName(folder).toStdString()), recursion);
}
