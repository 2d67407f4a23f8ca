/*
 * Merges two sources into one callback: reachability turning online and default routes being
 * added. They are not matched against each other, so one return of the network may call back
 * twice.
 */
#include "offline/NetworkReturnWatch.h"

#include "log/LogCategories.h"

NetworkReturnWatch::NetworkReturnWatch(std::function<void()> back, QObject *parent)
    : QObject(parent), m_back(std::move(back)), m_routes([this] { onDefaultRouteAdded(); })
{
    // The route watch is already running by now, so a missing backend costs only the reachability
    // half.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        if (m_routes.isWatching())
            qCInfo(logSelection) << "the desktop reports no network reachability: watching the routes alone";
        else
            qCInfo(logSelection) << "no network reachability known: retries follow their pauses only";
        return;
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    // Starting from the present state keeps an online report from counting as a return when the
    // network was never away.
    m_last = information->reachability();
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            &NetworkReturnWatch::onReachabilityChanged, Qt::QueuedConnection);
}

void NetworkReturnWatch::onReachabilityChanged(QNetworkInformation::Reachability reachability)
{
    // Read before m_last is overwritten: Online, Local, Online calls back once, at the last step.
    const bool wasOnline = m_last == QNetworkInformation::Reachability::Online;
    m_last = reachability;
    if (reachability == QNetworkInformation::Reachability::Online && !wasOnline) {
        qCInfo(logSelection) << "the network is back";
        if (m_back)
            m_back();
    }
}

void NetworkReturnWatch::onDefaultRouteAdded()
{
    qCInfo(logSelection) << "a default route was added: the network may be back";
    if (m_back)
        m_back();
}
