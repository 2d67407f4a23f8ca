/*
 * Fills in the server addresses one program needs from the environment, with built-in defaults for
 * variables that are not set. load() passes each URL to take(), which checks its form first, then
 * the port range, then that a URL parser reads the same host; the host list goes through
 * HostList::parse() instead. The first refusal ends the loading and leaves a message, and an empty
 * message means success.
 */
#include "config/Endpoints.h"

#include "BuildDefaults.h"
#include "config/HostList.h"

#include <QRegularExpression>
#include <QUrl>

namespace {
// Scheme and authority: a host name, IPv4 or bracketed IPv6 address, and an optional port. No user
// information, so the host cannot be disguised.
const QString authority = QStringLiteral(R"(//(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*|\[[0-9A-Fa-f:.]+\])(?::[0-9]{1,5})?)");

struct Form
{
    QRegularExpression pattern;
    int minLength; // longer than this
    const char *description;
};

const Form &portalBaseForm()
{
    static const Form form{QRegularExpression("^https:" + authority + "$"), 10,
                           "an https base: scheme and host with an optional port, no path, no trailing slash, "
                           "longer than 10 characters (https://portal.example.com)"};
    return form;
}

const Form &runTypeForm()
{
    static const Form form{QRegularExpression("^https:" + authority + "/run_type\\.txt$"), 0,
                           "an https URL whose path is /run_type.txt (https://portal.example.com/run_type.txt)"};
    return form;
}

const Form &printBaseForm()
{
    static const Form form{QRegularExpression("^https?:" + authority + R"((?:/[A-Za-z0-9._~!$&'()*+,;=:@%-]*)*/$)"), 0,
                           "an http or https URL ending with / (http://print.example.com/)"};
    return form;
}

const Form &manifestForm()
{
    static const Form form{QRegularExpression("^https?:" + authority + "/upd\\.json$"), 0,
                           "an http or https URL whose path is /upd.json (http://update.example.com/upd.json)"};
    return form;
}

bool portInRange(const QString &url)
{
    static const QRegularExpression portPattern(QStringLiteral(R"(^[a-z]+://(?:[^/:\[\]]+|\[[^\]]*\]):([0-9]+))"));
    const QRegularExpressionMatch match = portPattern.match(url);
    if (!match.hasMatch())
        return true;
    const int port = match.captured(1).toInt();
    // The forms allow up to five digits, so 0 and 99999 get this far and are refused here.
    return port >= 1 && port <= 65535;
}

// The host a request goes to must be the one the value shows. URL parsers (Qt's, curl's, the
// engine's) read a numeric host the way inet_aton does: "0x7f.1", "2130706433" and "127.000.0.1"
// all reach 127.0.0.1. Any IPv6 spelling names its own address, but it must be one.
bool hostAsShown(const QString &value)
{
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString authorityText = value.section(QLatin1Char('/'), 2, 2);
    if (authorityText.startsWith(QLatin1Char('[')))
        return true;
    const QString shown = authorityText.section(QLatin1Char(':'), 0, 0);
    return url.host(QUrl::FullyEncoded).compare(shown, Qt::CaseInsensitive) == 0;
}

// Takes the variable's value, or the built-in default when it is unset; checks the form.
bool take(const QProcessEnvironment &env, const char *name, const char *builtIn, const Form &form,
          QString &value, QString &message)
{
    const QString variable = QString::fromLatin1(name);
    // A variable set to an empty text counts as set: it does not fall back to the default, and the
    // form refuses it.
    value = env.contains(variable) ? env.value(variable) : QString::fromUtf8(builtIn);
    if (form.pattern.match(value).hasMatch() && value.size() > form.minLength && portInRange(value)
        && hostAsShown(value))
        return true;
    message = QStringLiteral("%1 is \"%2\", which is not %3. Set %1 to a value of that form.")
                  .arg(variable, value, QString::fromLatin1(form.description));
    return false;
}

bool takeHosts(const QProcessEnvironment &env, const char *name, const char *builtIn, QStringList &hosts,
               QString &message)
{
    const QString variable = QString::fromLatin1(name);
    // Unlike in take(), a variable set to an empty text is accepted: it gives an empty list and so
    // drops the built-in hosts.
    const QString value = env.contains(variable) ? env.value(variable) : QString::fromUtf8(builtIn);
    if (const std::optional<QStringList> parsed = HostList::parse(value)) {
        hosts = *parsed;
        return true;
    }
    message = QStringLiteral("%1 is \"%2\", which is not %3. Set %1 to a value of that form.")
                  .arg(variable, value, QString::fromLatin1(HostList::formDescription));
    return false;
}
} // namespace

Endpoints::Loaded Endpoints::load(Program program, const QProcessEnvironment &env)
{
    Loaded loaded;
    Endpoints &v = loaded.values;
    QString &m = loaded.message;
    // The && chain stops at the first refusal, so the message names that variable and later values
    // stay empty. The refused text itself remains in its field, so the values count only when ok()
    // is true.
    if (program == Program::Launcher) {
        take(env, "ZAV_PRIMARY_PORTAL_URL", ZAV_DEFAULT_PRIMARY_PORTAL_URL, portalBaseForm(), v.primaryPortalUrl, m)
            && take(env, "ZAV_MIRROR_PORTAL_URL_1", ZAV_DEFAULT_MIRROR_PORTAL_URL_1, portalBaseForm(),
                    v.mirrorPortalUrl1, m)
            && take(env, "ZAV_MIRROR_PORTAL_URL_2", ZAV_DEFAULT_MIRROR_PORTAL_URL_2, portalBaseForm(),
                    v.mirrorPortalUrl2, m)
            && take(env, "ZAV_EU_PORTAL_URL", ZAV_DEFAULT_EU_PORTAL_URL, portalBaseForm(), v.euPortalUrl, m)
            && take(env, "ZAV_INTL_PORTAL_URL", ZAV_DEFAULT_INTL_PORTAL_URL, portalBaseForm(), v.intlPortalUrl, m)
            && take(env, "ZAV_RUN_TYPE_URL", ZAV_DEFAULT_RUN_TYPE_URL, runTypeForm(), v.runTypeUrl, m)
            && take(env, "ZAV_PRINT_BASE_URL", ZAV_DEFAULT_PRINT_BASE_URL, printBaseForm(), v.printBaseUrl, m)
            && takeHosts(env, "ZAV_ALLOWED_HOSTS", ZAV_DEFAULT_ALLOWED_HOSTS, v.allowedHosts, m);
    } else {
        take(env, "ZAV_UPDATE_MANIFEST_URL", ZAV_DEFAULT_UPDATE_MANIFEST_URL, manifestForm(), v.updateManifestUrl, m);
    }
    return loaded;
}
