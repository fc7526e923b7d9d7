// The fingerprint of the current sound that the preset dirty mark compares.
#pragma once

#include "shell/fields/field_store.h"

#include <cstdint>
#include <vector>

namespace nivora::shell {

// [main thread] The bytes hashed: for every field in table order, its id (4 bytes,
// little-endian), its base value (the 8 bytes of the double, little-endian), then its effective
// value as compact JSON text and the byte 0xFF.
std::vector<std::uint8_t> content_hash_input(const FieldStore& fields);

// [main thread] SipHash-1-3 with an all-zero key over `content_hash_input`.
std::uint64_t content_hash(const FieldStore& fields);

} // namespace nivora::shell
