#pragma once

class QApplication;

// The launcher's dark look, carried in the program's own resources.
class LauncherTheme
{
public:
    // False when the theme could not be read; the application keeps its default look then.
    static bool apply(QApplication &application);
};
