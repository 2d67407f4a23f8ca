#pragma once

#include "XvfbServer.h"

#include <QApplication>

#include <memory>

// A private X server (see XvfbServer) and this test's QApplication on it, for tests of widgets. No
// application is made when the server did not start; it goes before the server.
class XvfbApplication
{
public:
    explicit XvfbApplication(XvfbServer::WindowManager wm = XvfbServer::WindowManager::None, int width = 1280,
                             int height = 1024);

    bool isRunning() const { return m_application != nullptr; }

private:
    XvfbServer m_x;
    int m_argc = 1;
    char m_name[12] = "widget-test";
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_application;
};
