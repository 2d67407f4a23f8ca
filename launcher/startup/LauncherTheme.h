#pragma once

#include <QColor>

class QApplication;

// The launcher's dark look, carried in the program's own resources.
class LauncherTheme
{
public:
    // False when the theme could not be read; the application keeps its default look then.
    static bool apply(QApplication &application);

    // The colour of the window and of everything shown before the first page.
    static inline const QColor windowColour{0x2A, 0x2B, 0x34};
};
