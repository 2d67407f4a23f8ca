#include "LauncherWebView.h"

#include "BrowserEngine.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace {
class MenuModel : public ContextMenuModel
{
public:
    explicit MenuModel(QMenu &menu) : m_menu(menu) {}
    void clear() override { m_menu.clear(); }

private:
    QMenu &m_menu;
};
} // namespace

LauncherWebView::LauncherWebView(QWidget *parent) : QWebEngineView(parent) {}

void LauncherWebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    if (m_handler) {
        MenuModel model(*menu);
        m_handler(model);
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}
