#pragma once

#include <QString>

#include <atomic>
#include <optional>

// Measures what a server answers to a plain GET; the portal selection makes every request through it.
class BodyProber
{
public:
    virtual ~BodyProber() = default;

    // Length of the decoded body text in UTF-16 code units, or empty when the request or the
    // decoding failed. When body is given it receives the decoded text.
    virtual std::optional<int> probeBodyLength(const QString &url, QString *body) = 0;

    // While the flag is true every probe fails at once (a request under way within a tenth of a
    // second). Null: probes run to their end.
    virtual void setCancelFlag(const std::atomic<bool> *cancelled) = 0;
};
