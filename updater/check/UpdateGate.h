#pragma once

#include <QString>

#include <optional>

class Policy;

// Whether the updater may look for an update at all, before it asks the update server anything: the
// administrator may have turned updates off, and a folder the user cannot write could not take the
// install (an offer would only end in a failure box).
class UpdateGate
{
public:
    enum class FolderAccess { Writable, NotWritable };

    // Empty: go on with the check. Otherwise why the updater offers nothing, for the log.
    static QString reasonToStay(const Policy &policy, const QString &programFolder, FolderAccess access);
    // What this process may do in the folder.
    static FolderAccess accessTo(const QString &programFolder);
    // The updater's step once the policy is known, for its own folder: the status to end with, the
    // reason logged, or nothing when the check goes on.
    static std::optional<int> endStatus(const Policy &policy);
};
