#pragma once

#include <QString>

// Fetches a document into a file. Blocks the calling thread until the transfer has ended.
class DocumentDownloader
{
public:
    enum class Outcome {
        Downloaded,   // the file now holds the complete body
        Unsuccessful, // the server or network let us down; the file is as it was before
        LocalError,   // this side failed (the file could not be written); the file is as it was before
    };
    struct Result
    {
        Outcome outcome = Outcome::Unsuccessful;
        QString detail; // why, for tests and diagnostics
    };

    virtual ~DocumentDownloader() = default;
    virtual Result download(const QString &url, const QString &targetPath) = 0;
};
