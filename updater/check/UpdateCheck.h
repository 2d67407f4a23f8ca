#pragma once

#include <QString>

#include <optional>

struct HttpResponse;

// What the updater does after asking the update server: the manifest answer and the installed version
// decide it. No network, no window: the caller fetches and acts.
class UpdateCheck
{
public:
    enum class Outcome {
        End,        // nothing to offer, or the check failed: end silently
        WaitUnseen, // the server offers nothing now: stay, unseen, until asked to end
        Offer,      // another version is published: fade the offer in
    };

    struct Result
    {
        Outcome outcome = Outcome::End;
        QString packageUrl; // the manifest's "url", once "status" was "200"
        QString version;    // the manifest's "version", once "status" was "200"
        // base64 of the package's minisign signature file; empty when the manifest has none, which
        // fails the package's verification later, not the check
        QString signature;
        // The manifest's "rollout" as written: the share of desks the version is open to now (see
        // OfferRule); none when the manifest has no such member.
        std::optional<QString> rollout;
    };

    // response: the manifest request, made with redirects refused and 2xx required.
    // localVersion: InstalledVersion::text().
    // failedVersion: the version whose start failed here after its install and was rolled back
    // (FailedVersion::read()); it is not offered again. Empty: none.
    static Result evaluate(const HttpResponse &response, const QString &localVersion,
                           const QString &failedVersion = {});
};
