// A state domain: one named piece of an instance's persistent state ("Fields", "PresetMeta",
// "Undo"), with its payload codec and the watchers that learn when its value changed.
//
// Everything here runs on the main thread: domains, their watchers and the change bits are
// touched only by the tick, the host's state callbacks and the presets and undo steps.
#pragma once

#include "framework/result.h"
#include "framework/state/byte_stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nivora::state {

// The two change bits a watcher holds.
namespace change_bits {
inline constexpr std::uint8_t editor = 1; // the editor has not seen the current value
inline constexpr std::uint8_t undo = 2;   // changed since the undo recorder last looked
inline constexpr std::uint8_t all = editor | undo;
} // namespace change_bits

// [main thread] One observer's view of a domain's changes.
class DomainWatcher {
  public:
    void set(std::uint8_t bits) { bits_ = static_cast<std::uint8_t>(bits_ | bits); }
    // True when any bit of `mask` was set; those bits are cleared.
    bool test_and_clear(std::uint8_t mask) {
        const bool any = (bits_ & mask) != 0;
        bits_ = static_cast<std::uint8_t>(bits_ & ~mask);
        return any;
    }
    std::uint8_t bits() const { return bits_; }

  private:
    std::uint8_t bits_ = 0;
};

class StateDomain {
  public:
    explicit StateDomain(std::string name) : name_(std::move(name)) {}
    virtual ~StateDomain() = default;
    StateDomain(const StateDomain&) = delete;
    StateDomain& operator=(const StateDomain&) = delete;

    const std::string& name() const { return name_; }

    // [main thread] A new watcher with no bits set; it sees every later change.
    std::shared_ptr<DomainWatcher> add_watcher();

    // [main thread] Sets `bits` on every watcher.
    void notify_watchers(std::uint8_t bits = change_bits::all);

    // [main thread] Writes the payload (without the blob's length prefix).
    virtual Result<Unit> write_payload(ByteWriter& writer) const = 0;

    // [main thread] The payload as bytes, as saved and as the undo history snapshots it.
    Result<Bytes> domain_payload() const;

    // [main thread] Replaces the value from a payload.
    virtual Result<Unit> load(ByteReader& reader) = 0;

    // The editor event for this domain: "StateDomain_" + name, and its detail as JSON text.
    std::string editor_event_name() const { return "StateDomain_" + name_; }
    virtual std::string editor_detail() const = 0;

  private:
    std::string name_;
    std::vector<std::shared_ptr<DomainWatcher>> watchers_;
};

} // namespace nivora::state
