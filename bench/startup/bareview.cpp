// The smallest Qt WebEngine window that shows one page: the yardstick for the launcher's start-up
// time and memory. Built by bench/run-bench.sh, not part of the programs.
#include <QApplication>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // The benchmark's results name the engine they were measured on.
    if (argc == 2 && std::strcmp(argv[1], "--engine-version") == 0) {
        std::printf("Qt WebEngine %s (Chromium %s)\n", qWebEngineVersion(), qWebEngineChromiumVersion());
        return 0;
    }
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    // The benchmark's servers use a throw-away authority; this window trusts them as the launcher does.
    QObject::connect(view.page(), &QWebEnginePage::certificateError,
                     [](const QWebEngineCertificateError &error) { auto accepted = error; accepted.acceptCertificate(); });
    view.resize(1280, 800);
    view.setUrl(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
