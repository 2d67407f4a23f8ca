/*
 * Carries a permission request from the engine to an answer. attach() hooks a page's signal and
 * turns the engine's request into an Access and a Reply, so both Qt branches meet in request().
 * There m_rule decides: the reply runs at once, or it is queued in m_waiting for the user. ask()
 * opens one dialog per host and access; when it finishes, the answer is stored in m_rule and the
 * queued replies run.
 */
#include "permission/PermissionFeature.h"

#include "log/LogCategories.h"
#include "permission/PermissionDialog.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#include <QWebEngineProfile>
#endif

namespace {
using Access = PermissionRule::Access;

// The line break keeps host and number apart: the camera asked for by host h gives "h\n2".
// request() and ask() must build the same key, or the queued replies are not found.
QString questionKey(const QString &host, Access access)
{
    return host + QLatin1Char('\n') + QString::number(int(access));
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
// Kinds not listed become Other, which the rule refuses even to a trusted host, so a new engine
// permission stays refused until it is mapped here.
Access accessOf(QWebEnginePermission::PermissionType type)
{
    using Type = QWebEnginePermission::PermissionType;
    switch (type) {
    case Type::Notifications: return Access::Notifications;
    case Type::ClipboardReadWrite: return Access::Clipboard;
    case Type::MediaVideoCapture: return Access::Camera;
    case Type::MediaAudioCapture: return Access::Microphone;
    case Type::MediaAudioVideoCapture: return Access::CameraAndMicrophone;
    case Type::DesktopVideoCapture:
    case Type::DesktopAudioVideoCapture: return Access::ScreenSharing;
    case Type::Geolocation: return Access::Location;
    default: return Access::Other;
    }
}
#else
Access accessOf(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::Notifications: return Access::Notifications;
    case QWebEnginePage::MediaVideoCapture: return Access::Camera;
    case QWebEnginePage::MediaAudioCapture: return Access::Microphone;
    case QWebEnginePage::MediaAudioVideoCapture: return Access::CameraAndMicrophone;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return Access::ScreenSharing;
    case QWebEnginePage::Geolocation: return Access::Location;
    default: return Access::Other;
    }
}
#endif
} // namespace

PermissionFeature::PermissionFeature(PermissionRule::TrustCheck trusts) : m_rule(std::move(trusts)) {}

void PermissionFeature::attach(QWebEnginePage &page, QWebEngineView &view)
{
    QPointer<QWebEngineView> shownIn(&view);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Answers are kept for the run only: a camera given today is asked for again at the next start.
    page.profile()->setPersistentPermissionsPolicy(QWebEngineProfile::PersistentPermissionsPolicy::StoreInMemory);
    connect(&page, &QWebEnginePage::permissionRequested, this, [this, shownIn](QWebEnginePermission permission) {
        // The reply holds its own copy of the permission, because the user may answer long after
        // this handler has returned.
        request(permission.origin(), accessOf(permission.permissionType()), shownIn.data(),
                [permission](bool granted) { granted ? permission.grant() : permission.deny(); });
    });
#else
    QPointer<QWebEnginePage> asking(&page);
    connect(&page, &QWebEnginePage::featurePermissionRequested, this,
            [this, shownIn, asking](const QUrl &origin, QWebEnginePage::Feature feature) {
                // The page may go while the dialog is open: its reply then does nothing, but the
                // answer is still remembered.
                request(origin, accessOf(feature), shownIn.data(), [asking, origin, feature](bool granted) {
                    if (asking)
                        asking->setFeaturePermission(origin, feature,
                                                     granted ? QWebEnginePage::PermissionGrantedByUser
                                                             : QWebEnginePage::PermissionDeniedByUser);
                });
            });
    // The clipboard is a page-wide switch here, not a permission of an origin: it is on only while a
    // trusted host's page is shown, set again as each page commits.
    const auto followClipboard = [this, asking](const QUrl &url) {
        if (!asking)
            return;
        const bool allowed = m_rule.clipboardForPageOf(url.host());
        QWebEngineSettings *settings = asking->settings();
        // Only the log line depends on a change. Testing one attribute is enough, as both are set
        // together below.
        if (settings->testAttribute(QWebEngineSettings::JavascriptCanPaste) != allowed)
            qCInfo(logPermission).noquote() << "clipboard access" << (allowed ? "on" : "off") << "for the page of"
                                            << (url.host().isEmpty() ? url.scheme() : url.host());
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, allowed);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, allowed);
    };
    // urlChanged reports later changes only, so the present address is applied once here.
    followClipboard(page.url());
    connect(&page, &QWebEnginePage::urlChanged, this, followClipboard);
#endif
}

// Replies before returning for a grant or a refusal, and through ask() otherwise. The rule refuses
// an empty host, so a question has a host to name; in the log the scheme stands in for it, such as
// "file:".
void PermissionFeature::request(const QUrl &origin, Access access, QWidget *view, const Reply &reply)
{
    const QString host = origin.host();
    const QString shownHost = host.isEmpty() ? origin.scheme() + QLatin1Char(':') : host;
    switch (m_rule.decide(host, access)) {
    case PermissionRule::Decision::Grant:
        qCInfo(logPermission).noquote() << "granted" << PermissionRule::name(access) << "to" << shownHost;
        reply(true);
        return;
    case PermissionRule::Decision::Deny:
        qCInfo(logPermission).noquote() << "refused" << PermissionRule::name(access) << "to" << shownHost
                                        << "without asking";
        reply(false);
        return;
    case PermissionRule::Decision::AskUser:
        break;
    }
    const QString key = questionKey(host, access);
    // Read before the append, because m_waiting[key] creates the entry. A first request finds no
    // key and opens the dialog; a second, made before the answer, finds it and only adds its
    // reply.
    const bool alreadyAsking = m_waiting.contains(key);
    m_waiting[key].append(reply);
    if (!alreadyAsking)
        ask(host, access, view);
}

void PermissionFeature::ask(const QString &host, Access access, QWidget *view)
{
    qCInfo(logPermission).noquote() << "asking the user whether" << host << "may use" << PermissionRule::name(access);
    // A hidden parent would keep the dialog from showing on its own.
    QWidget *parent = view && view->window()->isVisible() ? view->window() : nullptr;
    auto *dialog = new PermissionDialog(host, access, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this, host, access](int result) {
        const bool granted = result == QDialog::Accepted;
        // Remembered before the replies run, so a reply that leads to a new request meets the
        // answer and not another question.
        m_rule.remember(host, access, granted ? PermissionRule::Answer::Granted : PermissionRule::Answer::Denied);
        qCInfo(logPermission).noquote() << "the user" << (granted ? "granted" : "refused") << PermissionRule::name(access)
                                        << "to" << host << "for this run";
        // take() empties the entry first, so a request made from within a reply cannot change the
        // list being walked.
        const QList<Reply> replies = m_waiting.take(questionKey(host, access));
        for (const Reply &reply : replies)
            reply(granted);
    });
    // open() returns at once; the answer comes through finished(), where closing the window counts
    // as a refusal.
    dialog->open();
}
