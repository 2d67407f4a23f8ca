#pragma once

#include <QWebEngineView>

#include <functional>

class ContextMenuModel;

// The browser's view: its context menu is offered to the browser adapter before it shows, and an
// emptied menu does not show at all.
class LauncherWebView : public QWebEngineView
{
public:
    explicit LauncherWebView(QWidget *parent);

    void setContextMenuHandler(std::function<void(ContextMenuModel &)> handler) { m_handler = std::move(handler); }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    std::function<void(ContextMenuModel &)> m_handler;
};
