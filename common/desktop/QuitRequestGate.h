#pragma once

#include "loop/QuitGate.h"

// The quit gate over the other program's quit request (see QuitRequestFilter). Constructing it
// installs the filter; make it once the QApplication exists.
class QuitRequestGate : public QuitGate
{
public:
    QuitRequestGate();

    bool takePendingQuit() override;
};
