#pragma once

#include "download/PartialRecord.h"

#include <QByteArray>
#include <QList>

#include <optional>

// Whether a package download continues what an earlier one left behind, and what to make of the
// server's answer. Only a partial file whose record names the same address, and which is shorter than
// the package, is continued, and only when the server answers the range with the same file (same
// validator, same size, from the same byte); anything else starts over from byte 0.
class ResumeRule
{
public:
    // What the folder holds before the download.
    struct Kept
    {
        bool partialExists = false;
        qint64 partialBytes = 0;
        bool recordExists = false;
        std::optional<PartialRecord> record; // none when the record is missing or damaged
    };

    struct Plan
    {
        bool continuing = false; // else the whole package is asked for
        bool removeKept = false; // the partial file and its record are of no use: delete them first
        qint64 offset = 0;       // continuing: the bytes kept, the first byte asked for
        PartialRecord record;    // continuing: what the kept bytes belong to
        // Continuing: the request's extra header lines (Range, If-Range).
        QList<QByteArray> requestHeaders() const;
    };

    static Plan plan(const QByteArray &url, const Kept &kept);
    // Asks for the whole package, after the kept bytes turned out to be of no use.
    static Plan whole();

    enum class Take {
        Append,     // the rest of the kept file: append it
        WholeBody,  // the whole package: write it from byte 0
        AskWhole,   // the kept bytes do not fit this answer: drop them and ask for the whole package
        Refuse,     // not a package answer: the download fails
    };
    // The answer's status and header fields (names in lower case), before any body byte is used.
    static Take onAnswer(const Plan &plan, long status, const QByteArray &contentRange, const QByteArray &etag,
                         const QByteArray &lastModified);
    // A continuing request that failed with this status: true when asking for the whole package may
    // still succeed (the server found the range unsatisfiable).
    static bool askWholeAfterFailure(const Plan &plan, long status);
};
