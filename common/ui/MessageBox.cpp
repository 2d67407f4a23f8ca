#include "ui/MessageBox.h"

#include <QCoreApplication>

void MessageBox::show(QMessageBox::Icon icon, const QString &text, QWidget *parent, Placement placement)
{
    showTitled(icon, QCoreApplication::applicationName(), text, parent, placement);
}

void MessageBox::showTitled(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *parent,
                            Placement placement)
{
    // A hidden parent would keep the box from showing on its own.
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent && parent->isVisible() ? parent : nullptr);
    if (placement == Placement::AlwaysOnTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}
