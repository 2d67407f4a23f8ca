/*
 * Picks the portal base by probing candidate addresses one after another and judging each by the
 * length of the body it returns. The locale decides where the first candidate comes from; that
 * candidate, held in m_baseUrl, is then verified, and an empty or very short base sends control on
 * to the fallback list. Requests go through probe(), which also gathers the hosts and notes
 * whether a server answered, for the final report.
 */
#include "portal/PortalSelector.h"

#include "portal/BodyProber.h"
#include "text/JsonText.h"
#include "LauncherTexts.h"
#include "log/LogCategories.h"
#include "portal/PortalSelectionEvents.h"
#include "log/Redaction.h"

#include <QElapsedTimer>
#include <QUrl>

const QString PortalSelector::noConnectionCaption = LauncherTexts::noConnectionCaption;

PortalSelector::PortalSelector(BodyProber &prober, const Endpoints &endpoints, std::function<QString()> localeName,
                               PortalSelectionEvents &events)
    : m_prober(prober), m_endpoints(endpoints), m_localeName(std::move(localeName)), m_events(events)
{
}

void PortalSelector::selectPortal()
{
    m_baseUrl = m_endpoints.primaryPortalUrl;
    m_anyServerAnswered = false;
    m_triedHosts.clear();
    m_events.onCaption(LauncherTexts::connectCaption);

    QString locale;
    try {
        locale = m_localeName();
    } catch (...) {
        // Any name but "ru-RU" leads to chooseOutsideRu, so a lookup that throws does too.
        locale = QStringLiteral("xx");
    }
    if (locale == QLatin1String("ru-RU"))
        chooseFromRunType();
    else
        chooseOutsideRu();

    // The thresholds differ on purpose (more than 10 here, fewer than 10 below): a base of exactly
    // 10 characters is used as it is.
    if (m_baseUrl.size() > 10)
        verifyBase();
    if (m_baseUrl.size() < 10)
        tryFallbacks();
    if (m_baseUrl.isEmpty())
        m_baseUrl = m_endpoints.primaryPortalUrl;

    qCInfo(logSelection).noquote() << "locale" << locale << "- chosen base" << Redaction::url(m_baseUrl);
    if (!m_anyServerAnswered)
        qCInfo(logSelection) << "no server answered";
    m_events.onPortalChosen(
        PortalChoice{m_baseUrl, m_baseUrl + LauncherTexts::viewerLoginPath, m_anyServerAnswered, m_triedHosts});
}

void PortalSelector::chooseOutsideRu()
{
    // A failed probe is -1, so it falls short of 100 just as a small page does; intlPortalUrl is
    // asked only then.
    m_baseUrl = probe(m_endpoints.euPortalUrl) >= 100 ? m_endpoints.euPortalUrl : QString();
    if (m_baseUrl.isEmpty())
        m_baseUrl = probe(m_endpoints.intlPortalUrl) >= 100 ? m_endpoints.intlPortalUrl : QString();
}

void PortalSelector::chooseFromRunType()
{
    QString document;
    const int length = probe(m_endpoints.runTypeUrl, &document);
    if (length < 0) {
        m_baseUrl = m_endpoints.mirrorPortalUrl1;
        return;
    }
    // An empty body counts here too. The cleared base skips verifyBase and leads straight to
    // tryFallbacks.
    if (length < 50) {
        m_events.onCaption(noConnectionCaption);
        m_baseUrl.clear();
        return;
    }
    const std::optional<JsonText> json = JsonText::parseObject(document);
    const std::optional<QString> url = json ? json->member(QStringLiteral("url")) : std::nullopt;
    if (!url) {
        m_baseUrl = m_endpoints.primaryPortalUrl;
    } else if (url->size() >= 8) {
        // A url of 8 or 9 characters is too short for verifyBase and goes to tryFallbacks, where
        // it stays the base if all three answer with, say, 40 characters each.
        m_baseUrl = *url;
    } else {
        m_events.onCaption(noConnectionCaption);
        m_baseUrl.clear();
    }
}

void PortalSelector::verifyBase()
{
    if (probe(m_baseUrl) < 100)
        m_baseUrl.clear();
}

void PortalSelector::tryFallbacks()
{
    for (const QString &base : {m_endpoints.primaryPortalUrl, m_endpoints.mirrorPortalUrl1,
                                m_endpoints.mirrorPortalUrl2}) {
        const int length = probe(base);
        if (length > 100) {
            m_baseUrl = base;
            return;
        }
        // A failure drops a short base left from before, while an answer of 0 to 100 characters
        // keeps it.
        if (length < 0)
            m_baseUrl.clear();
    }
}

int PortalSelector::probe(const QString &url, QString *body)
{
    const QString host = QUrl(url).host();
    if (!host.isEmpty() && !m_triedHosts.contains(host))
        m_triedHosts << host;
    QElapsedTimer took;
    took.start();
    int length = -1;
    try {
        length = m_prober.probeBodyLength(url, body).value_or(-1);
    } catch (...) {
        length = -1; // a failed probe, whatever the cause
    }
    // An empty body, length 0, still counts as an answer; only -1 does not.
    if (length >= 0)
        m_anyServerAnswered = true;
    if (length < 0)
        qCInfo(logSelection).noquote() << "probe" << Redaction::url(url) << "failed after" << took.elapsed() << "ms";
    else
        qCInfo(logSelection).noquote() << "probe" << Redaction::url(url) << "answered" << length << "characters in"
                                       << took.elapsed() << "ms";
    return length;
}
