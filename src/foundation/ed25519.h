#pragma once
// Ed25519 signature checks (RFC 8032, the pure form: no context, no pre-hashing). The
// update check accepts update information only when it carries a valid signature made with
// the maker's update-signing key. Checking only: no signing, no private keys.

#include <string_view>

#include "foundation/sha512.h" // qm::ed25519::Sha512

namespace qm::ed25519 {

inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kSignatureSize = 64;

// True only when `signature` (R then S, 64 bytes) is a valid signature of `message` under
// `publicKey` (32 bytes). Wrong lengths, S not below the group order, a key that is not a
// point of the curve and a signature that doesn't match all give false. The equation
// checked is the cofactorless [S]B = R + [k]A; an encoding of y not below p is read modulo
// p rather than refused. Any thread may verify at any time.
[[nodiscard]] bool Verify(std::string_view publicKey, std::string_view message, std::string_view signature);

}
