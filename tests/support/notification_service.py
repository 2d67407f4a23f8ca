#!/usr/bin/env python3
"""A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the bus at
--address: each Notify call is appended to the log file as one JSON line {"id", "app", "summary", "body",
"actions"}, and the ready file is written once the service owns its name. A test clicks a notification
by calling InvokeAction(id, action), which the service answers with its ActionInvoked signal, as a
desktop does when its user clicks. Ends with the process that started it.
"""
import argparse
import json
import os

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Service(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log_path = log_path
        self.next_id = 1

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        with open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"id": self.next_id, "app": str(app_name), "summary": str(summary),
                                "body": str(body), "actions": [str(a) for a in actions]}) + "\n")
        self.next_id += 1
        return dbus.UInt32(self.next_id - 1)

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self.NotificationClosed(notification_id, dbus.UInt32(3))

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "zav tests", "1", "1.2")

    @dbus.service.method(INTERFACE, in_signature="us", out_signature="")
    def InvokeAction(self, notification_id, action):
        self.ActionInvoked(notification_id, action)

    @dbus.service.signal(INTERFACE, signature="us")
    def ActionInvoked(self, notification_id, action):
        pass

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--address", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--ready", required=True)
    a = p.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(a.address)
    open(a.log, "a").close()
    service = Service(bus, a.log)
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    with open(a.ready, "w") as f:
        f.write("ready\n")
    parent = os.getppid()

    def watch_parent():
        if os.getppid() != parent:
            loop.quit()
            return False
        return True

    loop = GLib.MainLoop()
    GLib.timeout_add(500, watch_parent)
    loop.run()
    del service, name


if __name__ == "__main__":
    main()
