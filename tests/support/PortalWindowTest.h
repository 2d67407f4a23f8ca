#pragma once

#include "LauncherRun.h"
#include "TestServer.h"
#include "TopLevelWindows.h"
#include "XvfbServer.h"

#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// The world of most end-to-end tests of the window: the real launcher (version 1.2, a silent
// updater) under its own Xvfb with openbox, against a local TLS portal whose login page is the
// test's; the print host and the manifest lead nowhere.
class PortalWindowTest : public ::testing::Test
{
protected:
    explicit PortalWindowTest(const QString &runName) : run(runName) {}

    // Call from SetUp() through ASSERT_NO_FATAL_FAILURE; every other path of the portal answers
    // otherStatus.
    void startPortalWith(const QJsonObject &loginPage, int otherStatus = 404);

    // xdotool with these arguments (keys, pointer), on this test's display.
    static void xdotool(const QStringList &arguments);

    XvfbServer xvfb{XvfbServer::WindowManager::Openbox};
    TopLevelWindows windows;
    LauncherRun run;
    TestCertificates certificates = TestCertificates::make();
    std::unique_ptr<TestServer> portal;
};
