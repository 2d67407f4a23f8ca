#pragma once

#include "config/Endpoints.h"
#include "config/Policy.h"

#include <QString>

#include <functional>
#include <optional>

class StartSteps;

// The start both programs share, up to their own run: the log, the administrator's policy, the check
// of every setting the program uses, then the program's lock on its folder. A setting of the wrong
// form is refused before any window or lock exists, so a misconfigured deployment never sends users
// elsewhere and never keeps a folder locked.
class ProgramStart
{
public:
    // The status a start ends with when a setting is refused.
    static constexpr int refusedStatus = 2;

    // What differs between the programs.
    struct Program
    {
        struct Log
        {
            QString name;     // the program on each line
            QString fileName; // in the program folder
        };
        struct Refusal
        {
            QString applicationName; // the title of the box that reports it
            QString linePrefix;      // put before it on standard error
        };
        struct Lock
        {
            QString fileName; // in the program folder
            int waitMs = 0;   // how long a start waits for another run to end; 0: not at all
            // What a start does when another run holds the lock; the status it ends with (0 when empty).
            std::function<int()> whenTaken;
        };

        Log log;
        Refusal refusal;
        Endpoints::Program endpoints = Endpoints::Program::Launcher;
        Lock lock;

        // The program's own steps; each may be left empty.
        std::function<void()> afterLog;
        // A status ends the start there, before any setting is checked.
        std::function<std::optional<int>(const Policy &)> afterPolicy;
        // The program's trusted keys: empty when usable, else the refusal. Checked before the CA bundle.
        std::function<QString()> checkKeys;
    };

    using Run = std::function<int(const Endpoints &)>;

    ProgramStart(const Program &program, StartSteps &steps);

    // Goes through the start; when nothing ended it, runs the program with its checked endpoints while
    // the folder's lock is held. Returns the status the program ends with.
    int run(const Run &runProgram);

private:
    QString setupRefusal(const Endpoints::Loaded &endpoints) const;

    const Program m_program;
    StartSteps &m_steps;
};
