#include "QuitRequestGate.h"

#include "QuitRequestFilter.h"

QuitRequestGate::QuitRequestGate()
{
    QuitRequestFilter::install();
}

bool QuitRequestGate::takePendingQuit()
{
    // A close handled meanwhile ends the loop as well.
    return QuitRequestFilter::takePendingRequest();
}
