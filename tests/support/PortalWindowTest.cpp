/*
 * Sets up the launcher's surroundings without starting it; a failed ASSERT leaves only this
 * method, so the caller has to check for it.
 */
#include "PortalWindowTest.h"

#include "XdoTool.h"

void PortalWindowTest::startPortalWith(const QJsonObject &loginPage, int otherStatus)
{
    ASSERT_TRUE(xvfb.isRunning());
    ASSERT_TRUE(windows.isOpen());
    ASSERT_TRUE(run.prepared()) << run.folder().toStdString();
    run.writeSettings(1, 2);
    ASSERT_TRUE(run.writeProgram("update", "#!/bin/sh\n"));
    portal = startPortal(certificates, loginPage, otherStatus);
    ASSERT_TRUE(portal && portal->isRunning());
    // Has to precede run.start(), which fixes the launcher's environment.
    run.pointEndpointsAt(portal->url(), QStringLiteral("http://127.0.0.1:9"), certificates.caFile);
}

void PortalWindowTest::xdotool(const QStringList &arguments)
{
    XdoTool::run(arguments);
}
