#pragma once

#include "print/ModalMessageBox.h"
#include "window/FrameWatcher.h"
#include "window/LauncherView.h"
#include "window/WindowCaption.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class LauncherController;

// The launcher's window on screen: caption, colour, the host panel of the browser, its message boxes,
// and the window events that drive the window's rules.
class LauncherWindow : public QWidget, public LauncherView, public WindowCaption, public ModalMessageBox
{
public:
    explicit LauncherWindow(QWidget *parent = nullptr);
    ~LauncherWindow() override;

    void setController(LauncherController *controller) { m_controller = controller; }
    // Called once the close query has let the window close.
    void setClosedHandler(std::function<void()> handler) { m_closed = std::move(handler); }

    // The panel that holds the browser's view; null once the browser's close has destroyed it.
    QWidget *browserPanel() const { return m_panel.data(); }

    // WindowCaption
    void setCaption(const QString &caption) override { setWindowTitle(caption); }

    // LauncherView
    void hideWindow() override { hide(); }
    void requestClose() override { close(); }
    bool isShown() const override { return isVisible(); }
    void showErrorReport(const QString &text) override;

    // ModalMessageBox: the print hand-off's message, over the window.
    void showMessage(const QString &text) override;

    // Above the other windows and given the keyboard, as the user asked for it elsewhere (a click on
    // one of the portal's notifications).
    void comeForward();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void alignPanel();
    void centreOnScreen();
    void centreOnceFramed();
    bool hiddenSinceShown() const;

    LauncherController *m_controller = nullptr;
    QPointer<QWidget> m_panel;
    std::function<void()> m_closed;
    bool m_shownBefore = false;
    bool m_centreWhenFramed = false;
    bool m_placed = false; // centred on the screen once
    FrameWatcher m_frameWatcher;
};
