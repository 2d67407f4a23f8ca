#pragma once

// Asked by a step that is about to start something (a program, the install, the document viewer):
// a quit request the program has already been sent wins over the step, whichever the loop saw
// first. Each program has one, passed to its steps like the Scheduler; tests pass a fake.
class QuitGate
{
public:
    virtual ~QuitGate() = default;

    // Handles what already waits for the program (and whatever else waits with it); true when the
    // program is ending, and the step must not run.
    virtual bool takePendingQuit() = 0;
};
