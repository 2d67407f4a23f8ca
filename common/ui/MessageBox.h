#pragma once

#include <QMessageBox>

class QWidget;

// The programs' one way of showing a message: a modal box with an OK button that returns once the
// user has closed it, or once the main loop is told to end. The title is the application's name.
class MessageBox
{
public:
    enum class Placement { OverParent, AlwaysOnTop };

    static void show(QMessageBox::Icon icon, const QString &text, QWidget *parent = nullptr,
                     Placement placement = Placement::OverParent);
    // The same, titled with the text given instead of the application's name.
    static void showTitled(QMessageBox::Icon icon, const QString &title, const QString &text,
                           QWidget *parent = nullptr, Placement placement = Placement::OverParent);
};
