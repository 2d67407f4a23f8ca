#pragma once

#include "UpdateEvents.h"
#include "desktop/Desktop.h"
#include "desktop/ProcessStarter.h"
#include "driver/InstallTrial.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <csignal>
#include <cstdint>

// The program folder as the updater meets it, in virtual time: the install script's marks, the
// launcher the updater starts and its window, and the starts of the script and of programs. Every
// start and signal is noted in the log; a start that comes too early says so in its line (the
// rollback while the new launcher still runs, a launcher while the rollback still runs).
//
// The stage as the marks show it at each moment: installing until installedAt, then on trial until
// the new launcher confirms (confirmedAt) or the rollback the updater starts has run for rollbackMs.
class FakeInstallFolder : public InstallTrial, public Desktop, public ProcessStarter
{
public:
    FakeInstallFolder(const FakeScheduler &clock, UpdateEvents &events) : m_clock(clock), m_events(events) {}

    QString version = QStringLiteral("9.9"); // the version the trial is about
    int64_t installedAt = 0;
    int64_t confirmedAt = -1;    // -1: never
    bool installRefused = false; // the script ended without installing
    int64_t rollbackMs = 400;    // -1: the rollback never finishes
    int64_t rollbackStartedAt = -1; // set by the rollback's start, or by a case for a launcher's own
    int64_t deadline = 60000;
    // The started launcher: it ends at launcherEndsAt, or on the quit request or signal that stops it.
    int64_t launcherEndsAt = -1;
    enum class Stops { OnQuitRequest, OnTerminate, OnKill, Never };
    Stops stops = Stops::OnQuitRequest;
    bool launcherStarted = false;
    bool launcherStopped = false;
    bool otherLauncherRuns = false; // a launcher of the folder that the updater did not start
    bool closedEarly = false;       // the new launcher's user closed its window before a page
    WindowId launcherWindow = 0x4200007;

    // Desktop
    WindowId findWindowByTitle(const QString &text) override
    {
        m_events.note("find " + text);
        return launcherWindow;
    }
    void postQuitRequest(WindowId window) override
    {
        m_events.note(QStringLiteral("quit request %1").arg(window, 0, 16));
        if (launcherStarted && stops == Stops::OnQuitRequest)
            launcherStopped = true;
    }

    // ProcessStarter
    void start(const QString &program, const QStringList &arguments) override
    {
        QString line = "start " + (QStringList{program} + arguments).join(' ');
        if (arguments.contains("--roll-back")) {
            if (startedLauncherRuns())
                line += " while the launcher runs";
            rollbackStartedAt = m_clock.now();
        } else if (program != "/bin/sh" && rollbackRuns()) {
            line += " while the rollback runs";
        }
        m_events.note(line);
    }

    // InstallTrial
    Look look(const QString &lookedAt) override
    {
        EXPECT_EQ(lookedAt, version);
        Look l;
        const int64_t now = m_clock.now();
        l.startedLauncherRuns = startedLauncherRuns();
        l.folderLauncherRuns = l.startedLauncherRuns || otherLauncherRuns;
        if (installRefused)
            l.stage = Stage::NotInstalled;
        else if (now < installedAt || rollbackRuns())
            l.stage = Stage::Installing;
        else if (rollbackStartedAt >= 0 && now >= rollbackStartedAt)
            l.stage = Stage::RolledBack;
        else if (confirmedAt >= 0 && now >= confirmedAt)
            l.stage = Stage::Confirmed;
        else
            l.stage = Stage::OnTrial;
        l.secondsLeft = (deadline - now + 999) / 1000;
        l.closedEarly = closedEarly && l.stage == Stage::OnTrial;
        return l;
    }
    void startLauncher(const QString &program) override
    {
        m_events.note("start " + program);
        launcherStarted = true;
    }
    void signalLauncher(int signalNumber) override
    {
        m_events.note(signalNumber == SIGTERM ? "terminate" : signalNumber == SIGKILL ? "kill" : "signal");
        if ((signalNumber == SIGTERM && stops == Stops::OnTerminate) ||
            (signalNumber == SIGKILL && (stops == Stops::OnTerminate || stops == Stops::OnKill)))
            launcherStopped = true;
    }

private:
    bool startedLauncherRuns() const
    {
        return launcherStarted && !launcherStopped && (launcherEndsAt < 0 || m_clock.now() < launcherEndsAt);
    }
    bool rollbackRuns() const
    {
        const int64_t now = m_clock.now();
        return rollbackStartedAt >= 0 && now >= rollbackStartedAt && (rollbackMs < 0 || now < rollbackStartedAt + rollbackMs);
    }

    const FakeScheduler &m_clock;
    UpdateEvents &m_events;
};
