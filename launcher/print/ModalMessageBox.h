#pragma once

#include <QString>

// A modal message box with one OK button; returns once the user has closed it. The main loop keeps
// running meanwhile (timers may come due), as it does under any modal box.
class ModalMessageBox
{
public:
    virtual ~ModalMessageBox() = default;
    virtual void showMessage(const QString &text) = 0;
};
