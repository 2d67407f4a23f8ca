/*
 * Accepts the context-menu event without calling the base class, so no menu opens.
 */
#include "browser/LauncherWebView.h"

#include <QContextMenuEvent>

LauncherWebView::LauncherWebView(QWidget *parent) : QWebEngineView(parent) {}

void LauncherWebView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}
