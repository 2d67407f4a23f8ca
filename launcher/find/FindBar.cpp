/*
 * Lays a small search panel over its parent and turns typing, keys and the close button into
 * signals; it does no searching itself, and the status text is handed in from outside. One event
 * filter serves both the field, for its keys, and the parent, for its size.
 */
#include "find/FindBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(QWidget *parent) : QWidget(parent), m_field(new QLineEdit(this)), m_status(new QLabel(this))
{
    // The style sheet's #findBar selectors match this name, so the two change together.
    setObjectName(QStringLiteral("findBar"));
    // The window's dark look, over a page that is mostly light: a panel of its own to stand out.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#findBar { background-color: #2A2B34; border: 1px solid #6C7FA3; border-top: none; }"
                                 "#findBar QLabel { color: #D9DCE3; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    m_field->setPlaceholderText(QStringLiteral("Найти на странице"));
    m_field->setMinimumWidth(180);
    m_status->setMinimumWidth(90);
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Закрыть"));
    close->setAutoRaise(true);
    layout->addWidget(m_field);
    layout->addWidget(m_status);
    layout->addWidget(close);

    connect(m_field, &QLineEdit::textChanged, this, &FindBar::searchChanged);
    // Hidden first, then announced: a receiver of closed() already finds the bar invisible. Escape
    // keeps the same order.
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    m_field->installEventFilter(this);
    parent->installEventFilter(this);
    // Without this the bar would appear together with its parent.
    hide();
}

void FindBar::open()
{
    // Resizes are ignored while the bar is hidden, so its place may be out of date by now.
    place();
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void FindBar::showStatus(const QString &status)
{
    m_status->setText(status);
}

QString FindBar::searchedText() const
{
    return m_field->text();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize && isVisible()) {
        place();
    } else if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
            // Handled keys stop here and reach neither the field nor its parents.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            emit closed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::place()
{
    adjustSize();
    const QWidget *page = parentWidget();
    // A page 1000 wide and a bar 320 wide give x = 664; on a page 300 wide the result would be
    // -36, so 0 keeps the field's start in view.
    move(qMax(0, page->width() - width() - 16), 0);
}
