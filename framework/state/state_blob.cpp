/*
 * Writes and reads the state blob. save_state writes the version, then one name-and-payload record
 * per domain, then a zero length that reads back as an empty name. load_state reads records until
 * that empty name. It hands each payload to load_domain through a LimitedReader and then checks
 * that the payload was used up.
 */
#include "framework/state/state_blob.h"

#include "framework/log/logger.h"
#include "framework/state/domain_names.h"
#include "framework/state/log_target.h"

#include <string>

namespace nivora::state {
namespace {

constexpr std::uint64_t state_version = 0;

Result<Unit> failure(std::string error) {
    return Result<Unit>::failure(std::move(error));
}

// The payload is built in memory first, so a domain whose payload fails leaves nothing of its
// record in the writer, and its length is known before it is written.
Result<Unit> write_record(const StateDomain& domain, ByteWriter& writer) {
    auto payload = domain.domain_payload();
    if (!payload) return failure(payload.error());
    if (auto written = write_sized(writer, domain.name()); !written) return written;
    return write_sized(writer, *payload);
}

} // namespace

StateDomain* StateDomains::find(std::string_view name) const {
    for (StateDomain* domain : domains_) {
        if (domain->name() == name) return domain;
    }
    return nullptr;
}

Result<Unit> save_state(const StateDomains& domains, ByteWriter& writer, bool preset_only) {
    if (auto written = write_u64(writer, state_version); !written) return written;
    for (const StateDomain* domain : domains.all()) {
        if (preset_only && domain->name() != fields_domain_name) continue;
        if (auto written = write_record(*domain, writer); !written) return written;
    }
    // This zero is the length of an empty name, which load_state takes as the end of the blob.
    return write_u64(writer, 0);
}

Result<Unit> load_state(StateDomains& domains, ByteReader& reader, bool preset_only) {
    auto version = read_u64(reader);
    if (!version) return failure(version.error());
    if (*version != state_version) return failure("Unsupported state version: must be 0");
    for (;;) {
        auto name = read_name(reader);
        if (!name) return failure(name.error());
        if (name->empty()) return Unit{};
        auto length = read_u64(reader);
        if (!length) return failure(length.error());
        // Bounds the loader to this record's L bytes, so it cannot read into the next record.
        LimitedReader payload(reader, *length);
        if (preset_only && *name != fields_domain_name) {
            auto skipped = skip(payload, UINT64_MAX);
            if (!skipped) return failure(skipped.error());
        } else if (auto loaded = load_domain(domains, *name, payload); !loaded) {
            return loaded;
        }
        if (payload.remaining() > 0) {
            // Reading the rest tells a loader that stopped short from a stream that ended.
            auto skipped = skip(payload, payload.remaining());
            if (!skipped) return failure(skipped.error());
            // Reached only when the stream still held the rest of the bytes, so the loader itself
            // stopped short.
            return failure("Domain payload not fully consumed by loader");
        }
    }
}

Result<Unit> load_domain(StateDomains& domains, std::string_view name, ByteReader& reader) {
    // Names are matched exactly, against the first domain added with that name.
    if (StateDomain* domain = domains.find(name)) return domain->load(reader);
    if (is_known_domain_name(name)) {
        // The domain's module is absent here: its payload is dropped.
        auto skipped = skip(reader, UINT64_MAX);
        if (!skipped) return failure(skipped.error());
        return Unit{};
    }
    log::write(log::Level::Warn, state_log_target,
               "Unknown domain " + std::string(name) + " encountered");
    return Unit{};
}

} // namespace nivora::state
