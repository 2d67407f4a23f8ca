/*
 * Watches the xcb events Qt receives for the quit request and answers it with
 * MainLoop::requestEnd(). install() interns the request's atom on Qt's own connection, and the
 * filter compares client messages with it. takePendingRequest() has Qt handle what has already
 * arrived, then reads the state that requestEnd() changes.
 */
#include "desktop/QuitRequestFilter.h"

#include "loop/MainLoop.h"
#include "desktop/X11Desktop.h"
#include "desktop/XcbAtom.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {
class Filter : public QAbstractNativeEventFilter
{
public:
    explicit Filter(xcb_atom_t quitRequest) : m_quitRequest(quitRequest) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // XSendEvent sets the top bit of response_type, so a posted client message arrives as 161
        // (0x80 | 33); without the mask it would not equal XCB_CLIENT_MESSAGE, 33.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->type != m_quitRequest || client->format != 32)
            return false;
        MainLoop::requestEnd();
        return true;
    }

private:
    xcb_atom_t m_quitRequest;
};
} // namespace

bool QuitRequestFilter::takePendingRequest()
{
    QGuiApplication::sync();
    return MainLoop::ending();
}

void QuitRequestFilter::install()
{
    auto *application = qGuiApp;
    if (!application)
        return;
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    const xcb_atom_t atom = XcbAtom::intern(x11->connection(), X11Desktop::quitRequestAtomName());
    if (atom == XCB_ATOM_NONE)
        return;
    // Lives as long as the process: the request can come at any time until the end.
    application->installNativeEventFilter(new Filter(atom));
}
