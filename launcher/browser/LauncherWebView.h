#pragma once

#include <QWebEngineView>

// The browser's view. It offers no context menu: the portal's pages are the whole interface.
class LauncherWebView : public QWebEngineView
{
public:
    explicit LauncherWebView(QWidget *parent);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
};
