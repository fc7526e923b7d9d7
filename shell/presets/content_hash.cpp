/*
 * Turns every field into a byte string and hashes it, so two stores with the same ids, base values
 * and effective values in the same order give the same 64-bit value.
 */
#include "shell/presets/content_hash.h"

#include "framework/hash/siphash13.h"
#include "framework/json/json_number.h"

#include <bit>

namespace nivora::shell {
namespace {

// Writes the low `bytes` bytes of `value`, least significant first: 0x0102 with 4 bytes gives 02
// 01 00 00.
void append_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> content_hash_input(const FieldStore& fields) {
    std::vector<std::uint8_t> bytes;
    for (const FieldEnd& end : fields.ends()) {
        append_le(bytes, end.id(), 4);
        // The raw bit pattern is hashed, so bases that compare equal but differ in bits, such as
        // 0.0 and -0.0, give different input.
        append_le(bytes, std::bit_cast<std::uint64_t>(end.base()), 8);
        const std::string text = json::number_text(static_cast<double>(end.effective()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        // Marks where each field's number text ends, so texts of different lengths cannot run into
        // the next field's id.
        bytes.push_back(0xFF);
    }
    return bytes;
}

std::uint64_t content_hash(const FieldStore& fields) {
    return hash::siphash13(content_hash_input(fields));
}

} // namespace nivora::shell
