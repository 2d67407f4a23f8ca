#pragma once

#include <functional>

// The new version's trial after an update, as the launcher takes part in it: the install keeps the
// replaced version until a launcher of the new one confirms a healthy start.
class UpdateTrial
{
public:
    virtual ~UpdateTrial() = default;

    // Whether the installed version is on trial now (the install's trial mark is there).
    virtual bool isOnTrial() = 0;
    // Confirms the start away from the main thread; done runs on the main thread afterwards, once the
    // updater that waited for it has let go of its lock, so that this launcher's updater can run.
    virtual void confirm(std::function<void()> done) = 0;
    // The user closed the window before any page showed: not a sign that the version is broken, so
    // the rollback that follows lets the version be offered once more.
    virtual void markClosedBeforeFirstPage() = 0;
};
