#include "LauncherTheme.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QStyleFactory>

static void initThemeResource()
{
    // The resource lives in a static library: nothing else would pull it into the program.
    Q_INIT_RESOURCE(theme);
}

bool LauncherTheme::apply(QApplication &application)
{
    initThemeResource();
    QFile sheet(QStringLiteral(":/theme/charcoal-dark-slate.qss"));
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        application.setStyle(fusion);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2A, 0x2B, 0x34));
    palette.setColor(QPalette::WindowText, QColor(0xD9, 0xDC, 0xE3));
    palette.setColor(QPalette::Base, QColor(0x23, 0x24, 0x2C));
    palette.setColor(QPalette::AlternateBase, QColor(0x30, 0x31, 0x3B));
    palette.setColor(QPalette::Text, QColor(0xD9, 0xDC, 0xE3));
    palette.setColor(QPalette::Button, QColor(0x3A, 0x3C, 0x48));
    palette.setColor(QPalette::ButtonText, QColor(0xE6, 0xE8, 0xEE));
    palette.setColor(QPalette::Highlight, QColor(0x4A, 0x6F, 0xA5));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3C, 0x48));
    palette.setColor(QPalette::ToolTipText, QColor(0xE6, 0xE8, 0xEE));
    application.setPalette(palette);
    application.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}
