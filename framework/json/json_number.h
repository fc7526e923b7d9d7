// The one way a JSON number is written (state, content hash input, editor events), so that the
// same value always gives the same bytes:
// - the shortest decimal digits that read back to the same double;
// - plain notation when the decimal exponent lies in -5..15, with ".0" on integral values
//   (0.00001, 0.5, 120.0, 123456.0, -0.0);
// - otherwise scientific notation without a plus sign or leading exponent zeros (1e-6, 1.5e21);
// - null for NaN and the infinities (JSON has no such numbers).
#pragma once

#include <cstdint>
#include <string>

namespace nivora::json {

void append_number(std::string& out, double value);
std::string number_text(double value);

// Integers in plain decimal ("-12", "13294").
void append_integer(std::string& out, std::int64_t value);
void append_unsigned(std::string& out, std::uint64_t value);
std::string unsigned_text(std::uint64_t value);

} // namespace nivora::json
