// A stand-in for the other program in the coordination tests: one top-level window with a given
// title, the quit-request filter installed, and a few things it can do on request. It reports
// what happens on stdout, one line each.
//
//   --label TEXT   the window's title ("-title" and "--title" are taken by Qt on X11)
//   --hidden       create the window but never show it
//   --modal        open a message box once shown; report how it returned
//   --block MS     once shown, block the main thread for MS milliseconds
//   --find TEXT    once shown, report the window findWindowByTitle(TEXT) finds
//   --quit TEXT    once shown, post the quit request to the window found for TEXT

#include "desktop/QuitRequestFilter.h"
#include "desktop/SessionPlatform.h"
#include "desktop/X11Desktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Window : public QWidget
{
protected:
    void closeEvent(QCloseEvent *event) override
    {
        say(QStringLiteral("closeEvent"));
        QWidget::closeEvent(event);
    }
};

QString option(const QStringList &args, const QString &name)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}
} // namespace

int main(int argc, char **argv)
{
    // As the programs it stands in for choose.
    SessionPlatform::selectBeforeApplication();
    QApplication application(argc, argv);
    QuitRequestFilter::install();
    const QStringList args = application.arguments();

    Window window;
    window.setWindowTitle(option(args, QStringLiteral("--label")));
    window.resize(320, 200);
    if (args.contains(QStringLiteral("--hidden"))) {
        window.winId(); // creates the X window without mapping it
    } else {
        window.show();
    }

    QTimer::singleShot(0, &window, [&] {
        say(QStringLiteral("ready %1").arg(window.winId()));
        const QString find = option(args, QStringLiteral("--find"));
        if (!find.isEmpty()) {
            X11Desktop desktop;
            say(QStringLiteral("found %1").arg(desktop.findWindowByTitle(find)));
        }
        const QString quit = option(args, QStringLiteral("--quit"));
        if (!quit.isEmpty()) {
            X11Desktop desktop;
            const auto target = desktop.findWindowByTitle(quit);
            if (target)
                desktop.postQuitRequest(target);
            say(QStringLiteral("posted %1").arg(target));
        }
        const QString block = option(args, QStringLiteral("--block"));
        if (!block.isEmpty()) {
            say(QStringLiteral("blocking"));
            std::this_thread::sleep_for(std::chrono::milliseconds(block.toInt()));
            say(QStringLiteral("unblocked"));
        }
        if (args.contains(QStringLiteral("--modal"))) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("update"), QStringLiteral("Question"),
                            QMessageBox::Ok, &window);
            QTimer::singleShot(0, &box, [] { say(QStringLiteral("modal open")); });
            box.exec();
            say(box.clickedButton() ? QStringLiteral("modal accepted") : QStringLiteral("modal cancelled"));
        }
    });

    const int code = application.exec();
    say(QStringLiteral("exit %1").arg(code));
    return code;
}
