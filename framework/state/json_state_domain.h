// A domain whose value is one record stored as JSON: the payload is an 8-byte JSON length,
// then the JSON text. A domain that is not persisted writes an empty payload and reads nothing.
//
// The record type supplies `JsonCodec<T>` with
//   static void write(json::JsonWriter&, const T&);
//   static Result<T> read(const nlohmann::json&);
#pragma once

#include "framework/json/json_parse.h"
#include "framework/json/json_writer.h"
#include "framework/log/logger.h"
#include "framework/state/log_target.h"
#include "framework/state/state_domain.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace nivora::state {

template <class T>
struct JsonCodec;

template <class T>
class JsonStateDomain final : public StateDomain {
  public:
    JsonStateDomain(std::string name, T initial, bool persisted)
        : StateDomain(std::move(name)), value_(std::move(initial)), persisted_(persisted) {}

    const T& get() const { return value_; }
    bool persisted() const { return persisted_; }

    // [main thread] Replaces the value when it differs: sets both change bits and returns true.
    bool set(T value) {
        if (value == value_) return false;
        value_ = std::move(value);
        notify_watchers(change_bits::all);
        if (log::enabled(log::Level::Info)) {
            log::write(log::Level::Info, state_log_target,
                       "marked JsonStateDomain " + name() + " as dirty");
        }
        return true;
    }

    std::string json_text() const {
        json::JsonWriter writer;
        JsonCodec<T>::write(writer, value_);
        return writer.take();
    }

    Result<Unit> write_payload(ByteWriter& writer) const override {
        if (!persisted_) return Unit{};
        return write_sized(writer, json_text());
    }

    Result<Unit> load(ByteReader& reader) override {
        if (!persisted_) return Unit{};
        auto length = read_u64(reader);
        if (!length) return Result<Unit>::failure(length.error());
        auto bytes = read_bytes(reader, *length);
        if (!bytes) return Result<Unit>::failure(bytes.error());
        auto parsed = json::parse_json(as_text(*bytes));
        if (!parsed) return Result<Unit>::failure(parsed.error());
        auto value = JsonCodec<T>::read(*parsed);
        if (!value) return Result<Unit>::failure(value.error());
        set(std::move(*value));
        return Unit{};
    }

    std::string editor_detail() const override { return json_text(); }

  private:
    T value_;
    bool persisted_;
};

} // namespace nivora::state
