/*
 * Listens to the kernel's route messages on a netlink socket and calls back when a default route
 * appears. The notifier wakes onReadable(), which empties the socket and has addsDefaultRoute()
 * parse each batch. If the socket can't be opened or bound, no notifier exists and the callback
 * never runs.
 */
#include "offline/DefaultRouteWatch.h"

#include "log/LogCategories.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

DefaultRouteWatch::DefaultRouteWatch(std::function<void()> added, QObject *parent)
    : QObject(parent), m_added(std::move(added))
{
    // Non-blocking, because onReadable() reads until nothing is left and would otherwise hang the
    // main thread.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        qCInfo(logSelection) << "no route messages from the kernel:" << std::strerror(errno);
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Subscribes to changes only: routes already there are not reported.
    address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        qCInfo(logSelection) << "no route messages from the kernel:" << std::strerror(errno);
        ::close(fd);
        return;
    }
    m_socket = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DefaultRouteWatch::onReadable);
}

DefaultRouteWatch::~DefaultRouteWatch()
{
    // The notifier goes before its descriptor is closed; left to QObject's destructor, it would
    // outlive it.
    delete m_notifier;
    if (m_socket >= 0)
        ::close(m_socket);
}

void DefaultRouteWatch::onReadable()
{
    bool added = false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (got > 0) {
            added = addsDefaultRoute(buffer, std::size_t(got)) || added;
            continue;
        }
        // ENOBUFS: messages were lost while we were busy; one of them may have been the route.
        if (got < 0 && errno == ENOBUFS) {
            added = true;
            continue;
        }
        break;
    }
    // One call for the whole drain, however many routes it brought.
    if (added && m_added)
        m_added();
}

bool DefaultRouteWatch::addsDefaultRoute(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::size_t offset = 0;
    while (size - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, bytes + offset, sizeof header);
        // A length below the header's could stall the loop at 0, and one above the rest would read
        // past the data.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - offset)
            return false;
        if (header.nlmsg_type == RTM_NEWROUTE && header.nlmsg_len >= NLMSG_LENGTH(sizeof(rtmsg))) {
            rtmsg route;
            std::memcpy(&route, bytes + offset + NLMSG_HDRLEN, sizeof route);
            if (route.rtm_dst_len == 0 && route.rtm_table == RT_TABLE_MAIN && route.rtm_type == RTN_UNICAST)
                return true;
        }
        // Messages start at multiples of 4: length 45 steps 48. If only 45 bytes remain, the
        // padding is absent and the reading ends, this message having been examined already.
        const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
        if (step > size - offset)
            break;
        offset += step;
    }
    return false;
}
