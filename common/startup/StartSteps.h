#pragma once

#include "config/Endpoints.h"
#include "config/Policy.h"
#include "desktop/FolderLock.h"

#include <QString>

// What a program's start does to the machine, one step at a time. ProgramStart calls them in its
// order and decides from what they return; SystemStartSteps are the real ones.
class StartSteps
{
public:
    virtual ~StartSteps() = default;

    // From here on every message also goes to the program's log file.
    virtual void openLog() = 0;
    // Loads the administrator's policy, writes what it found to the log and puts its pinned values
    // into the environment, before anything reads them.
    virtual Policy applyPolicy() = 0;
    virtual Endpoints::Loaded loadEndpoints() = 0;
    // Empty when the CA bundle setting is usable; else its refusal.
    virtual QString checkCaBundle() = 0;
    // Says why the program does not start, where the user sees it.
    virtual void reportRefusal(const QString &refusal) = 0;
    // Takes the program's lock on its folder, held as long as these steps exist.
    virtual FolderLock::Outcome lockFolder() = 0;
};
