#pragma once

#include <QString>

// The desktop as the two programs use it to meet: find the other's main window by a piece of its
// title, and ask the program that owns it to quit.
class Desktop
{
public:
    using WindowId = unsigned long; // 0: none

    virtual ~Desktop() = default;
    // The first top-level window, from the top of the stacking order down, hidden ones included, whose
    // title contains text (letter case counts) and whose process runs a program file from this
    // program's own folder; 0 when there is none.
    virtual WindowId findWindowByTitle(const QString &text) = 0;
    // Posts the quit request to the window's program; no answer, failures ignored.
    virtual void postQuitRequest(WindowId window) = 0;
};
