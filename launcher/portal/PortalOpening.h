#pragma once

// Opens the portal once the window is ready for it: the server selection's result reaches the
// window from here on. Main thread only.
class PortalOpening
{
public:
    virtual ~PortalOpening() = default;
    virtual void selectPortal() = 0;
};
