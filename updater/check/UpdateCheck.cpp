/*
 * Turns the manifest answer into one of three outcomes without touching network or window. The
 * checks run from the outside in: transport, JSON, status, required members, failed version,
 * installed version. The first that does not hold returns at once, with the reason logged.
 */
#include "check/UpdateCheck.h"

#include "net/HttpClient.h"
#include "text/JsonText.h"
#include "log/LogCategories.h"
#include "Rendezvous.h"

UpdateCheck::Result UpdateCheck::evaluate(const HttpResponse &response, const QString &localVersion,
                                          const QString &failedVersion)
{
    // Starts as Outcome::End, so an early return that sets nothing ends the updater silently.
    Result result;
    if (!response.ok) {
        qCWarning(logUpdateCheck).noquote() << "manifest request failed:" << response.error;
        return result;
    }
    // The members that matter are ASCII; UTF-8 covers them whatever charset the server names.
    const auto manifest = JsonText::parseObject(QString::fromUtf8(response.body));
    if (!manifest) {
        qCWarning(logUpdateCheck).noquote() << "manifest (HTTP" << response.status << ") is not a JSON object";
        return result;
    }
    const auto status = manifest->member(QStringLiteral("status"));
    if (!status) {
        qCWarning(logUpdateCheck).noquote() << "manifest has no \"status\"";
        return result;
    }
    if (*status != QLatin1String("200")) {
        qCInfo(logUpdateCheck).noquote() << "manifest status" << *status << "- nothing is offered now";
        result.outcome = Outcome::WaitUnseen;
        return result;
    }
    const auto version = manifest->member(QStringLiteral("version"));
    const auto url = manifest->member(QStringLiteral("url"));
    if (!version || !url) {
        // Names one member only: with both missing the log says "version".
        qCWarning(logUpdateCheck).noquote() << "manifest status 200 without" << (version ? "\"url\"" : "\"version\"");
        return result;
    }
    // Filled in before the last two decisions, so a result that ends the updater still carries the
    // published version and its rollout.
    result.packageUrl = *url;
    result.version = *version;
    result.signature = manifest->member(QStringLiteral("signature")).value_or(QString());
    result.rollout = manifest->member(QStringLiteral("rollout"));
    // Without the emptiness test, a manifest with an empty version would match "nothing has
    // failed".
    if (!failedVersion.isEmpty() && *version == failedVersion) {
        qCInfo(logUpdateCheck).noquote() << "manifest status 200: this is version" << localVersion << "- the server has"
                                         << *version << "- not offered: it failed to start here and was rolled back"
                                         << "(remove" << Rendezvous::failedVersionFileName << "to allow it)";
        return result;
    }
    // Versions are compared as text for equality, not for order: with 1.3 installed, a published
    // 1.2 is offered as well.
    result.outcome = *version == localVersion ? Outcome::End : Outcome::Offer;
    qCInfo(logUpdateCheck).noquote() << "manifest status 200: this is version" << localVersion << "- the server has"
                                     << *version << (result.outcome == Outcome::Offer ? "- offered" : "- nothing to do");
    return result;
}
