#include "ui/Theme.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>

bool Theme::apply(QApplication &application, const QString &styleSheetResource, const QPalette *palette)
{
    QFile sheet(styleSheetResource);
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        application.setStyle(fusion);
    if (palette)
        application.setPalette(*palette);
    application.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}
