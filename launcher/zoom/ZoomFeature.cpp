#include "zoom/ZoomFeature.h"

#include <QChildEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>

namespace {
// Each sequence once: the same one twice on a shortcut would only be reported as ambiguous.
QList<QKeySequence> distinct(const QList<QKeySequence> &sequences)
{
    QList<QKeySequence> result;
    for (const QKeySequence &sequence : sequences) {
        if (!sequence.isEmpty() && !result.contains(sequence))
            result << sequence;
    }
    return result;
}

void addShortcut(QWidget &owner, const QList<QKeySequence> &keys, std::function<void()> action)
{
    auto *shortcut = new QShortcut(&owner);
    shortcut->setKeys(distinct(keys));
    // Anywhere in the window, the find bar included; the page keeps the keys it edits with.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &owner, std::move(action));
}
} // namespace

ZoomFeature::ZoomFeature(const QString &settingsPath) : m_level(settingsPath)
{
    m_level.setChangedHandler([this](int) { applyToPages(); });
}

void ZoomFeature::attach(QWebEnginePage &page, QWebEngineView &view)
{
    m_pages.removeAll(nullptr);
    m_pages << &page;
    const auto apply = [this, target = QPointer<QWebEnginePage>(&page)] {
        if (target && !qFuzzyCompare(target->zoomFactor(), m_level.factor()))
            target->setZoomFactor(m_level.factor());
    };
    apply();
    QObject::connect(&page, &QWebEnginePage::urlChanged, &page, apply);
    QObject::connect(&page, &QWebEnginePage::loadFinished, &page, apply);

    // A view given a page anew keeps the keys it has.
    m_keyedViews.removeAll(nullptr);
    if (!m_keyedViews.contains(&view)) {
        m_keyedViews << &view;
        addKeys(view);
    }
    // The wheel reaches the engine's own widget inside the view, made when the page first renders.
    watchWheelOf(view);
}

void ZoomFeature::addKeys(QWidget &view)
{
    // The plus needs Shift on most layouts, and comes with it; Ctrl and the key under it (=) zoom in
    // as well; the keypad's keys count too.
    addShortcut(view, {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                       QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)},
                [this] { m_level.zoomIn(); });
    addShortcut(view, {QKeySequence(QKeySequence::ZoomOut), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                       QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus)},
                [this] { m_level.zoomOut(); });
    addShortcut(view, {QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_0)},
                [this] { m_level.reset(); });
}

void ZoomFeature::watchWheelOf(QWidget &widget)
{
    widget.installEventFilter(this);
    for (QWidget *child : widget.findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool ZoomFeature::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watchWheelOf(*child);
    } else if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            m_level.wheel(wheel->angleDelta().y());
            return true; // the page does not scroll meanwhile
        }
    }
    return QObject::eventFilter(watched, event);
}

void ZoomFeature::applyToPages()
{
    m_pages.removeAll(nullptr);
    for (const QPointer<QWebEnginePage> &page : std::as_const(m_pages))
        page->setZoomFactor(m_level.factor());
}
