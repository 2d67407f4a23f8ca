#include "loop/MainLoop.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic<bool> g_ending{false};
}

void MainLoop::requestEnd(int exitCode)
{
    g_ending = true;
    // exit() ends every running event loop, nested modal ones included; quit() could first ask the
    // windows to close, which must not happen here.
    QCoreApplication::exit(exitCode);
}

bool MainLoop::ending()
{
    return g_ending;
}
