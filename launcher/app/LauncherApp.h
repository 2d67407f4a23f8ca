#pragma once

#include <memory>

class QApplication;
struct Endpoints;

// The launcher's composition: makes its parts once the application object exists and the set-up has
// been checked, gives each piece those it talks to, and runs the main loop until the window has closed.
// At run time no route passes through here: every event goes from part to part.
class LauncherApp
{
public:
    LauncherApp(QApplication &application, const Endpoints &endpoints);
    ~LauncherApp();

    LauncherApp(const LauncherApp &) = delete;
    LauncherApp &operator=(const LauncherApp &) = delete;

    int run();

    // The engine's set-up, the application object and the launcher's run, for a start that has passed
    // its checks; the status the launcher ends with.
    static int runWithEngine(int argc, char **argv, const Endpoints &endpoints);

private:
    struct Parts;

    void connectRoutes(Parts &parts);

    std::unique_ptr<Parts> m_parts;
};
