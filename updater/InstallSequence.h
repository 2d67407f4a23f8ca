#pragma once

#include "MainLoop.h"
#include "Timer.h"

#include <QString>

#include <functional>

class Desktop;
class PackageSource;
class ProcessStarter;
class Scheduler;
class UpdaterView;

// What the offer's button starts: download and verify the package, ask the launcher to quit, start
// the installer script and, 7 s later, the launcher again; then end. A chain of one-shot timers on the
// main thread, so that ending the main loop at any point stops every later step.
class InstallSequence
{
public:
    InstallSequence(Scheduler &scheduler, UpdaterView &view, PackageSource &packages, Desktop &desktop,
                    ProcessStarter &starter, QString programFolder,
                    std::function<void()> endProgram = [] { MainLoop::requestEnd(); });

    // From the manifest: PackageUrl and the package's signature.
    void setPackage(const QString &url, const QString &signature);

    void Button1Click();
    bool DownloadPackage(const QString &packageUrl, const QString &localFileName);
    void Timer2Timer();
    void Timer3Timer();

    bool downloadOk() const { return m_downloadOk; }
    bool downloadFailed() const { return m_downloadFailed; }
    const Timer &timer2() const { return m_timer2; }
    const Timer &timer3() const { return m_timer3; }

private:
    UpdaterView &m_view;
    PackageSource &m_packages;
    Desktop &m_desktop;
    ProcessStarter &m_starter;
    QString m_programFolder;
    std::function<void()> m_endProgram;

    QString m_packageUrl;
    QString m_signature;
    bool m_downloadOk = false;
    bool m_downloadFailed = false;
    Timer m_timer2;
    Timer m_timer3;
};
