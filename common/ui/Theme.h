#pragma once

#include <QString>

class QApplication;
class QPalette;

// Gives a program its look: Qt's Fusion style, an optional palette and a style sheet read from the
// program's resources.
class Theme
{
public:
    // False when the style sheet could not be read; the application keeps its default look then.
    static bool apply(QApplication &application, const QString &styleSheetResource, const QPalette *palette = nullptr);
};
