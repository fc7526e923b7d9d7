// The state blob: the container that carries any selection of an instance's domains, for host
// projects (all domains) and preset files ("Fields" only). Little-endian throughout:
//   u64 version 0,
//   per domain: u64 name length N > 0, N name bytes (UTF-8), u64 payload length L, L bytes,
//   u64 0 (a record with an empty name ends the blob; nothing after it is read).
#pragma once

#include "framework/result.h"
#include "framework/state/byte_stream.h"
#include "framework/state/state_domain.h"

#include <string_view>
#include <vector>

namespace nivora::state {

// An instance's domains in the order they are written. [main thread]
class StateDomains {
  public:
    // The domain must outlive this list; names must be unique.
    void add(StateDomain& domain) { domains_.push_back(&domain); }
    StateDomain* find(std::string_view name) const;
    const std::vector<StateDomain*>& all() const { return domains_; }

  private:
    std::vector<StateDomain*> domains_;
};

// Writes one blob: every domain, or only "Fields" with `preset_only`. Each payload is complete
// in memory before its length is written. Stops at the first error; what was written stays.
Result<Unit> save_state(const StateDomains& domains, ByteWriter& writer, bool preset_only);

// Reads one blob and applies each domain as it comes (no rollback: a failure part-way leaves the
// domains before it applied). With `preset_only` only "Fields" is applied, as from a preset
// file: every other payload is read past and the domains keep their values. A domain the blob
// lacks keeps its value either way. Fails with "Unsupported state version: must be 0", the
// reader's error, a domain's load error, or "Domain payload not fully consumed by loader".
Result<Unit> load_state(StateDomains& domains, ByteReader& reader, bool preset_only = false);

// Applies one payload by exact domain name. A known domain name this instance lacks has its
// payload read and dropped; an unknown name logs "Unknown domain {name} encountered" and reads
// nothing (so the caller refuses a non-empty payload).
Result<Unit> load_domain(StateDomains& domains, std::string_view name, ByteReader& reader);

} // namespace nivora::state
