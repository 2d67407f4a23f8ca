#include "ui/StartupError.h"

#include "ui/MessageBox.h"

#include <QApplication>

#include <cstdio>
#include <memory>

// After Qt: Xlib's macros clash with Qt's headers.
#include <X11/Xlib.h>

namespace {

// Qt ends the program when its platform cannot reach the display, so ask X first.
bool displayAvailable()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

} // namespace

void StartupError::report(const char *programPath, const QString &applicationName, const QString &line,
                          const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
    if (!displayAvailable())
        return;

    // Only the program's name: no argument of the user's reaches Qt.
    static char program[] = "zav";
    static char *arguments[] = {program, nullptr};
    static int argumentCount = 1;
    if (programPath && *programPath)
        arguments[0] = const_cast<char *>(programPath);
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QApplication>(argumentCount, arguments);
    QCoreApplication::setApplicationName(applicationName);
    MessageBox::show(QMessageBox::Critical, text, nullptr, MessageBox::Placement::AlwaysOnTop);
}
