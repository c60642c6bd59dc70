#pragma once
// The test keyring that tests/fixtures/with-keyring starts: its one collection, locked as the
// desktop locks it and unlocked again with its password (gnome-keyring's own call for that,
// since no person answers a prompt in a test).

#include "support/run_tool.h"

#include <string>

namespace qm::test {

inline constexpr const char* kTestKeyringCollection = "/org/freedesktop/secrets/collection/login";
inline constexpr const char* kTestKeyringPassword = "keyring-test-password";

inline ToolResult LockTestKeyring()
{
    return RunTool({ "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets",
        "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock", "array:objpath:" + std::string(kTestKeyringCollection) });
}

inline ToolResult UnlockTestKeyring()
{
    return RunPython(R"py(
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(path, interface, method, parameters, reply):
    return bus.call_sync("org.freedesktop.secrets", path, interface, method, parameters,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)
session = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
               GLib.Variant("(sv)", ("plain", GLib.Variant("s", ""))), "(vo)").unpack()[1]
call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
     "UnlockWithMasterPassword",
     GLib.Variant("(o(oayays))", (sys.argv[1], (session, b"", sys.argv[2].encode(), "text/plain"))), None)
)py",
        { kTestKeyringCollection, kTestKeyringPassword });
}

}
