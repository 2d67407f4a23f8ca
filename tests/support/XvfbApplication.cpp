/*
 * Starts the X server before QApplication, which connects to DISPLAY when constructed.
 */
#include "XvfbApplication.h"

XvfbApplication::XvfbApplication(XvfbServer::WindowManager wm, int width, int height) : m_x(wm, width, height)
{
    if (m_x.isRunning())
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
}
