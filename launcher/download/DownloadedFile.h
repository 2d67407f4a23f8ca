#pragma once

#include <QString>

// A download's file on disk: written under a hidden part name in the download folder, and given its
// own name only when it is complete, so that a half-written file never looks like a finished one.
class DownloadedFile
{
public:
    // A hidden name for the bytes while they arrive, unique to this download.
    static QString partName(quint32 downloadId);

    // Gives the complete part file the first free name of name, "name (1).ext", ... in folder, never
    // replacing a file that is there (not even one made at the same moment). The final path, or empty
    // when that file could not be moved.
    static QString settle(const QString &partPath, const QString &folder, const QString &safeName);

    // Removes what a cut or refused download left: its part file and the engine's own temporary
    // file beside it.
    static void discard(const QString &partPath);
};
