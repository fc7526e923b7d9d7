#include "shell/fields/field_end.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nivora::shell {
namespace {

// -0.0 compares equal to 0.0, but the saved state, the content hash and the value text see its
// sign: it would save as -0.0, hash as another preset and read "-0".
double without_negative_zero(double value) {
    return value == 0.0 ? 0.0 : value;
}

} // namespace

FieldEnd::FieldEnd(std::uint32_t id, double min_value, double max_value, double base,
                   TripleBufferWriter outgoing, TripleBufferReader incoming, PeerRule rule)
    : outgoing_(std::move(outgoing)), incoming_(std::move(incoming)), rule_(rule), min_(min_value),
      max_(max_value), base_(without_negative_zero(std::clamp(base, min_value, max_value))),
      id_(id) {
    effective_ = static_cast<float>(std::clamp(base_ + modulation_, min_, max_));
}

// A non-finite value would travel on into get_value, the saved state (as a null that cannot be
// loaded back) and the editor (NaN is not JSON), so it is refused at the door.
bool FieldEnd::set_base(double value) {
    if (!std::isfinite(value)) return false;
    const double clamped = without_negative_zero(std::clamp(value, min_, max_));
    if (clamped == base_) return false;
    store(clamped, modulation_);
    publish();
    return true;
}

bool FieldEnd::set_modulation(double amount) {
    if (!std::isfinite(amount) || amount == modulation_) return false;
    store(base_, without_negative_zero(amount));
    publish();
    return true;
}

void FieldEnd::publish() {
    outgoing_.publish(FieldPair{base_, modulation_, ++published_, taken_});
}

bool FieldEnd::poll_peer() {
    FieldPair pair;
    if (!incoming_.take_newest(pair)) return false;
    taken_ = pair.sequence;
    if (rule_ == PeerRule::TakeDecidedAfterOwn && pair.seen != published_) return false;
    if (pair.base == base_ && pair.modulation == modulation_) return false;
    // No clamping: the writer already clamped.
    store(pair.base, pair.modulation);
    return true;
}

bool FieldEnd::take_changed() {
    return std::exchange(changed_, false);
}

void FieldEnd::store(double base, double modulation) {
    base_ = base;
    modulation_ = modulation;
    // Evaluated in 64 bits, converted at the end. A finite sum can still overflow to infinity,
    // which the clamp brings back into range.
    effective_ = static_cast<float>(std::clamp(base_ + modulation_, min_, max_));
    changed_ = true;
}

} // namespace nivora::shell
