#pragma once

#include "permission/PermissionRule.h"

#include <QDialog>

// The small dialog that asks whether a site may use the camera, the microphone, the screen or the
// location, naming the site's host. Closing it without an answer refuses.
class PermissionDialog : public QDialog
{
public:
    static const QString title;

    PermissionDialog(const QString &host, PermissionRule::Access access, QWidget *parent);

    // The question the dialog asks, in Russian like the program's other texts.
    static QString question(const QString &host, PermissionRule::Access access);
};
