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

// How long an unlock prompt is waited for (FindUnlocking, and storing into a locked
// collection): two minutes for a person to type the keyring's password, unless changed (tests
// shorten it; no prompt can be answered there).
int UnlockTimeoutMs();
void SetUnlockTimeoutMs(int milliseconds);

enum class Status {
    Answered,  // the Secret Service answered (found or not found)
    NoService, // no session bus, or none of its peers provides the Secret Service
    Failed,    // an error, a refused or cancelled unlock, or the time-out
    Locked,    // FindUnlocking only: an item found stayed locked (the unlock was refused,
               // dismissed or not answered in time)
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

// The same search done in two steps, so that "locked" is told apart from "not found": it looks
// without unlocking anything, and only when an item it found is locked asks the keyring to
// unlock it, which may show the desktop's unlock prompt. The search itself is bounded by
// CallTimeoutMs; the unlock waits up to `unlockTimeoutMs` for the person. Answered with no
// secrets means the keyring holds none.
Status FindUnlocking(const Attributes& attributes, std::vector<std::string>& secrets, int unlockTimeoutMs);

// Creates or replaces the item with exactly these attributes in the default collection. The
// default collection may be locked, so storing may prompt too: `timeoutMs` bounds the call
// (CallTimeoutMs when 0 or less).
Status Store(const Attributes& attributes, const std::string& label, std::string_view secret, int timeoutMs = 0);

// Cancels the call under way, if any (one that waits for an unlock prompt, say), so that a
// thread making it returns soon. Calls made afterwards are not affected.
void CancelCall();

// Removes every item whose attributes include `attributes`; Answered also when there was none.
Status Remove(const Attributes& attributes);

}
