#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A StatusNotifierWatcher with a host registered, as a desktop's panel keeps one on the session
# bus: it takes items' registrations and prints each one ("item <sender> <service>") on standard
# output, then "ready" once it owns its name. As a panel it hears the items' and their menus'
# signals, and prints each one ("signal <name> <sender>").
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
HEARD = ("org.kde.StatusNotifierItem", "com.canonical.dbusmenu")


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append(service)
        print("item", sender, service, flush=True)
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    # The toolkit reads the properties through introspection, so they are listed there too.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s",
                         path_keyword="object_path", connection_keyword="connection")
    def Introspect(self, object_path, connection):
        text = super().Introspect(object_path, connection)
        listed = ('<property name="RegisteredStatusNotifierItems" type="as" access="read"/>'
                  '<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>'
                  '<property name="ProtocolVersion" type="i" access="read"/>')
        return text.replace('<interface name="%s">' % WATCHER, '<interface name="%s">%s' % (WATCHER, listed), 1)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self._properties()[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._properties()


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    host = dbus.service.BusName("org.kde.StatusNotifierHost-%d" % os.getpid(), bus)
    for interface in HEARD:
        bus.add_signal_receiver(lambda *args, member=None, sender=None: print("signal", member, sender, flush=True),
                                dbus_interface=interface, member_keyword="member", sender_keyword="sender")
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, host, watcher


if __name__ == "__main__":
    sys.exit(main())
