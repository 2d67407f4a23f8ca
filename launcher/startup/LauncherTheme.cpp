/*
 * Gives the application a dark palette and a style sheet from the program's resources. apply()
 * registers the resource first, because the ":/theme/" path cannot be opened before that, then
 * passes both to Theme::apply and returns its result.
 */
#include "startup/LauncherTheme.h"

#include "ui/Theme.h"

#include <QPalette>

// Stays a free function at global scope: Q_INIT_RESOURCE declares a function itself and does not
// work inside a namespace.
static void initThemeResource()
{
    // The resource lives in a static library: nothing else would pull it into the program.
    Q_INIT_RESOURCE(theme);
}

bool LauncherTheme::apply(QApplication &application)
{
    initThemeResource();
    QPalette palette;
    palette.setColor(QPalette::Window, windowColour);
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
    return Theme::apply(application, QStringLiteral(":/theme/charcoal-dark-slate.qss"), &palette);
}
