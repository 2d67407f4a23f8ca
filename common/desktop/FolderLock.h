#pragma once

#include <QString>

// Keeps two runs of one program apart in one program folder: an advisory lock (flock) on a file of
// the folder, held for the life of the process. The kernel drops it however the process ends, kill -9
// included, so nothing has to be cleaned up and nothing stale can block the next start. Each program
// has a lock file of its own, apart from the install script's lock on the folder itself, so a
// launcher, its updater and an install never wait for one another through it.
class FolderLock
{
public:
    enum class Outcome {
        Held,     // this process holds the lock
        Taken,    // another live process holds it
        Unusable, // the lock file cannot be opened: the caller goes on without
    };

    // Tries for up to waitMs (0: once) and holds the lock on success until this object ends.
    FolderLock(const QString &lockFile, int waitMs);
    ~FolderLock();

    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    Outcome outcome() const { return m_outcome; }

    // Whether another process holds the lock on path (a lock file, or a folder as the install script
    // locks it), without holding it: the look takes the lock for an instant and leaves it. Opens
    // read-only and creates nothing; false when path cannot be opened or its file system has no locks.
    static bool isTaken(const QString &path);

private:
    int m_fd = -1;
    Outcome m_outcome = Outcome::Unusable;
};
