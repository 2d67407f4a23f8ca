#include "UpdateCheck.h"

#include "HttpClient.h"
#include "IniFile.h"
#include "JsonText.h"
#include "Rendezvous.h"

QString UpdateCheck::localVersion(const QString &settingsPath)
{
    const IniFile settings(settingsPath);
    const int major = settings.readInteger(Rendezvous::versionSection, Rendezvous::versionMajorKey, 0);
    const int minor = settings.readInteger(Rendezvous::versionSection, Rendezvous::versionMinorKey, 0);
    return QString::number(major) + QLatin1Char('.') + QString::number(minor);
}

UpdateCheck::Result UpdateCheck::evaluate(const HttpResponse &response, const QString &localVersion)
{
    Result result;
    if (!response.ok)
        return result;
    // The members that matter are ASCII; UTF-8 covers them whatever charset the server names.
    const auto manifest = JsonText::parseObject(QString::fromUtf8(response.body));
    if (!manifest)
        return result;
    const auto status = manifest->member(QStringLiteral("status"));
    if (!status)
        return result;
    if (*status != QLatin1String("200")) {
        result.outcome = Outcome::WaitUnseen;
        return result;
    }
    const auto version = manifest->member(QStringLiteral("version"));
    if (!version)
        return result;
    const auto url = manifest->member(QStringLiteral("url"));
    if (!url)
        return result;
    result.packageUrl = *url;
    result.version = *version;
    result.signature = manifest->member(QStringLiteral("signature")).value_or(QString());
    result.outcome = *version == localVersion ? Outcome::End : Outcome::Offer;
    return result;
}
