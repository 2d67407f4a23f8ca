#pragma once

#include <QString>

#include <functional>

// Fetches a document into a file without holding up the main thread: done runs on the main thread
// once the transfer has ended.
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
    using Done = std::function<void(const Result &result)>;

    virtual ~DocumentDownloader() = default;
    // One transfer at a time: a start cancels the transfer before it.
    virtual void start(const QString &url, const QString &targetPath, Done done) = 0;
    // Stops the transfer under way: its done never runs and its target stays as it was.
    virtual void cancel() = 0;
};
