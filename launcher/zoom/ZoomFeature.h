#pragma once

#include "browser/PageFeature.h"
#include "zoom/ZoomLevel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QWebEnginePage;

// The window's zoom on its pages: Ctrl+plus, Ctrl+minus and Ctrl+0 anywhere in the window, and the
// wheel with Ctrl over the page. The engine's zoom factor is temporary: a new document may reset it,
// so the level is set again whenever a page commits a new address or ends a load.
class ZoomFeature : public QObject, public PageFeature
{
public:
    explicit ZoomFeature(const QString &settingsPath);

    void attach(QWebEnginePage &page, QWebEngineView &view) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addKeys(QWidget &view);
    void watchWheelOf(QWidget &widget);
    void applyToPages();

    ZoomLevel m_level;
    QList<QPointer<QWebEnginePage>> m_pages;
    QList<QPointer<QWidget>> m_keyedViews;
};
