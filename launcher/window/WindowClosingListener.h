#pragma once

// A part that must learn, at once, that the window is closing: transfers under way stop, nothing they
// would have led to happens, and a version on trial learns that its window was closed. Main thread only.
class WindowClosingListener
{
public:
    virtual ~WindowClosingListener() = default;
    virtual void onWindowClosing() = 0;
};
