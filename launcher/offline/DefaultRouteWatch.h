#pragma once

#include <QObject>

#include <cstddef>
#include <functional>

class QSocketNotifier;

// Reports each default route the kernel adds (rtnetlink): a laptop joining a network, a cable back in,
// a VPN or Wi-Fi coming up. Desktops without NetworkManager get their network's return from here alone:
// Qt's other backend there never reports a change.
class DefaultRouteWatch : public QObject
{
public:
    // added runs on the main thread for each batch of kernel messages that adds a default route.
    explicit DefaultRouteWatch(std::function<void()> added, QObject *parent = nullptr);
    ~DefaultRouteWatch() override;

    bool isWatching() const { return m_socket >= 0; }

    // True when the rtnetlink messages in data add a default route (IPv4 or IPv6) to the main table.
    // Checks every length against size: a short or broken message ends the reading.
    static bool addsDefaultRoute(const void *data, std::size_t size);

private:
    void onReadable();

    std::function<void()> m_added;
    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
};
