#pragma once
// The SHA-256 block functions behind qm::Sha256, visible to its tests so that each one can be
// checked on its own whatever the processor picks.

#include <cstddef>
#include <cstdint>

namespace qm::detail {

// Hashes `blockCount` 64-byte blocks into `state` with portable C++.
void Sha256CompressPortable(uint32_t state[8], const unsigned char* data, size_t blockCount);

// True when this processor has the SHA extensions that Sha256CompressAccelerated needs.
bool Sha256HasAcceleration();

// Hashes blocks with the processor's SHA instructions; only call when Sha256HasAcceleration().
void Sha256CompressAccelerated(uint32_t state[8], const unsigned char* data, size_t blockCount);

}
