// Endpoint values. Input: one value per line for the variables in the order below; a missing line
// leaves the variable unset (the built-in default). Whatever is accepted must be a URL of its kind
// whose host is what the text shows; whatever is refused is named in the message.
#include "config/Endpoints.h"
#include "FuzzCheck.h"

#include <QList>
#include <QUrl>

namespace {
// The kind picks the rules in checkAccepted, and Manifest also marks the one variable the updater
// reads instead of the launcher.
enum class Kind { PortalBase, RunType, PrintBase, Manifest };

struct Variable
{
    const char *name;
    Kind kind;
    // Pointer to member, so one loop can read the matching field out of whichever Endpoints value
    // was loaded.
    QString Endpoints::*field;
};

const Variable variables[] = {
    {"ZAV_PRIMARY_PORTAL_URL", Kind::PortalBase, &Endpoints::primaryPortalUrl},
    {"ZAV_MIRROR_PORTAL_URL_1", Kind::PortalBase, &Endpoints::mirrorPortalUrl1},
    {"ZAV_MIRROR_PORTAL_URL_2", Kind::PortalBase, &Endpoints::mirrorPortalUrl2},
    {"ZAV_EU_PORTAL_URL", Kind::PortalBase, &Endpoints::euPortalUrl},
    {"ZAV_INTL_PORTAL_URL", Kind::PortalBase, &Endpoints::intlPortalUrl},
    {"ZAV_RUN_TYPE_URL", Kind::RunType, &Endpoints::runTypeUrl},
    {"ZAV_PRINT_BASE_URL", Kind::PrintBase, &Endpoints::printBaseUrl},
    {"ZAV_UPDATE_MANIFEST_URL", Kind::Manifest, &Endpoints::updateManifestUrl},
};

void checkAccepted(const QString &value, Kind kind)
{
    const QUrl url(value, QUrl::StrictMode);
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(!url.host().isEmpty());
    FUZZ_CHECK(url.userInfo().isEmpty());
    // QUrl reports -1 when the text has no port; an explicit port 0 must have been refused.
    FUZZ_CHECK(url.port() == -1 || (url.port() >= 1 && url.port() <= 65535));
    // The host a request goes to is the one the text shows, not one hidden behind it.
    const QString shown = value.section(QLatin1Char('/'), 2, 2);
    if (shown.startsWith(QLatin1Char('[')))
        FUZZ_CHECK(url.host().contains(QLatin1Char(':')));
    else
        FUZZ_CHECK(shown.section(QLatin1Char(':'), 0, 0).compare(url.host(), Qt::CaseInsensitive) == 0);
    switch (kind) {
    case Kind::PortalBase:
        FUZZ_CHECK(url.scheme() == QLatin1String("https") && url.path().isEmpty());
        FUZZ_CHECK(value.size() > 10 && !value.endsWith(QLatin1Char('/')));
        break;
    case Kind::RunType:
        FUZZ_CHECK(url.scheme() == QLatin1String("https") && url.path() == QLatin1String("/run_type.txt"));
        break;
    case Kind::PrintBase:
        FUZZ_CHECK(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
        FUZZ_CHECK(url.path().endsWith(QLatin1Char('/')) && !url.hasQuery() && !url.hasFragment());
        break;
    case Kind::Manifest:
        FUZZ_CHECK(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
        FUZZ_CHECK(url.path() == QLatin1String("/upd.json") && !url.hasQuery() && !url.hasFragment());
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A blank line still sets its variable, to an empty string; empty input does so for the first
    // one. Lines beyond the table are ignored.
    const QList<QByteArray> lines = fuzz::bytes(data, size).split('\n');
    QProcessEnvironment env;
    for (int i = 0; i < int(sizeof variables / sizeof variables[0]) && i < lines.size(); ++i)
        env.insert(QString::fromLatin1(variables[i].name), QString::fromUtf8(lines[i]));

    for (const auto program : {Endpoints::Program::Launcher, Endpoints::Program::Updater}) {
        const Endpoints::Loaded loaded = Endpoints::load(program, env);
        const bool launcher = program == Endpoints::Program::Launcher;
        for (const Variable &v : variables) {
            // True for the launcher with every kind but Manifest, and for the updater with
            // Manifest alone.
            const bool used = launcher != (v.kind == Kind::Manifest);
            const QString &value = loaded.values.*v.field;
            if (!used) {
                // This holds even when loading failed, whereas used values are checked only after
                // a successful load.
                FUZZ_CHECK(value.isEmpty());
            } else if (loaded.ok()) {
                checkAccepted(value, v.kind);
            }
        }
        if (!loaded.ok()) {
            bool named = false;
            // The space after the name makes the whole name match, not just the start of a longer
            // one.
            for (const Variable &v : variables)
                named = named || loaded.message.startsWith(QString::fromLatin1(v.name) + QLatin1Char(' '));
            FUZZ_CHECK(named);
        }
    }
    return 0;
}
