#pragma once

#include <QString>

// The window's title bar, which tells the user what the launcher is doing. Main thread only.
class WindowCaption
{
public:
    virtual ~WindowCaption() = default;
    virtual void setCaption(const QString &caption) = 0;
};
