#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The servers the programs talk to. Each value has a build-time default and can be overridden by
// the environment variable of the same name (ZAV_PRIMARY_PORTAL_URL, ...). A value of the wrong
// form is refused at start: a misconfiguration must not silently send users elsewhere.
//
// At start each program loads what it uses and, on a refusal, reports the message and ends with
// exit code 2 (see ProgramStart; CaBundle::check() is reported the same way for ZAV_CA_BUNDLE).
struct Endpoints
{
    enum class Program { Launcher, Updater };

    QString primaryPortalUrl;
    QString mirrorPortalUrl1;
    QString mirrorPortalUrl2;
    QString euPortalUrl;
    QString intlPortalUrl;
    QString runTypeUrl;
    QString printBaseUrl;
    QString updateManifestUrl;
    // Hosts besides the portal, run-type and print hosts whose pages open inside the launcher
    // (ZAV_ALLOWED_HOSTS, see HostList.h); lower case.
    QStringList allowedHosts;

    struct Loaded;
    // Reads and checks the values the program uses (the launcher: the portal bases, run type and
    // print base, the allowed hosts; the updater: the manifest). The others are left empty.
    static Loaded load(Program program, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
};

struct Endpoints::Loaded
{
    Endpoints values;
    QString message; // empty when every value has its form; otherwise names the variable and the form
    bool ok() const { return message.isEmpty(); }
};
