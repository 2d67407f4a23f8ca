#include "desktop/QuitRequestGate.h"

#include "desktop/QuitRequestFilter.h"

QuitRequestGate::QuitRequestGate()
{
    QuitRequestFilter::install();
}

bool QuitRequestGate::takePendingQuit()
{
    // A close handled meanwhile ends the loop as well.
    return QuitRequestFilter::takePendingRequest();
}
