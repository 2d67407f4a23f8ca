#pragma once

#include "offline/DefaultRouteWatch.h"

#include <QNetworkInformation>
#include <QObject>

#include <functional>

// Reports the network coming back: as the desktop sees it (Qt's network information, where a backend
// that knows reachability is available) and as the kernel does (a default route added). Starts watching
// when made: asking the desktop takes a moment, so it is made only once the launcher is offline.
class NetworkReturnWatch : public QObject
{
public:
    // back runs on the main thread, outside the signal that told, each time the reachability turns
    // online and each time the kernel adds a default route.
    explicit NetworkReturnWatch(std::function<void()> back, QObject *parent = nullptr);

private:
    void onReachabilityChanged(QNetworkInformation::Reachability reachability);
    void onDefaultRouteAdded();

    std::function<void()> m_back;
    QNetworkInformation::Reachability m_last = QNetworkInformation::Reachability::Unknown;
    DefaultRouteWatch m_routes;
};
