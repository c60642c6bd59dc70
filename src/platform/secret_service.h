#pragma once
// The Secret Service (the desktop keyring) through libsecret, bounded in time: every call is
// cancelled after a few seconds, so a keyring that waits for a person to unlock it, or a bus
// that doesn't answer, can't hold the program up. Used by the credential store and sealing;
// nothing outside platform includes this.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::platform::keyring {

// The program's own libsecret schema. Its attributes: "kind" ("credential" or "seal-key"),
// "target" (a credential's target), "user" (always "Slatewise"), "key-id" (names a sealing key
// without revealing it, so that storing one key never replaces another).
inline constexpr const char* kSchemaName = "app.slatewise.Secret";

// How long one call may take before it is cancelled: 4 seconds, unless changed (tests
// shorten it so that a keyring that doesn't answer costs them little time).
int CallTimeoutMs();
void SetCallTimeoutMs(int milliseconds);

enum class Status {
    Answered,  // the Secret Service answered (found or not found)
    NoService, // no session bus, or none of its peers provides the Secret Service
    Failed,    // an error, a refused or cancelled unlock, or the time-out
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

// True when a session bus can be looked for: DBUS_SESSION_BUS_ADDRESS is set, or
// $XDG_RUNTIME_DIR/bus exists. Without one, no call reaches libsecret (which would otherwise
// try to start a bus of its own).
bool SessionBusPresent();

// Every secret of the program's schema whose attributes include `attributes`, unlocking the
// keyring when it can. A locked keyring whose unlock is refused or times out gives Failed;
// one that unlocks nothing may also answer with no secrets.
Status Find(const Attributes& attributes, std::vector<std::string>& secrets);

// Creates or replaces the item with exactly these attributes in the default collection.
Status Store(const Attributes& attributes, const std::string& label, std::string_view secret);

// Removes every item whose attributes include `attributes`; Answered also when there was none.
Status Remove(const Attributes& attributes);

}
