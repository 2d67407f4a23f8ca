#pragma once

#include "print/ModalMessageBox.h"

#include <QString>

#include <functional>
#include <vector>

// Records every message instead of showing it; whileShown runs as if while the box were open.
class FakeMessageBox : public ModalMessageBox
{
public:
    void showMessage(const QString &text) override
    {
        messages.push_back(text);
        if (whileShown)
            whileShown();
    }

    std::vector<QString> messages;
    std::function<void()> whileShown;
};
