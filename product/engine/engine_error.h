// Why the engine refused a configuration, a parameter block or a buffer set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nivora::product {

// An engine refusal. The texts are static strings, so building, copying and returning an
// EngineError never allocates: the audio thread may hand one back freely.
class EngineError {
  public:
    enum class Kind : std::uint8_t {
        InvalidConfig,  // carries a text
        InvalidParams,  // carries a text
        InvalidBuffers, // carries a text
        ConfigureFailed,
        ProcessFailed,
    };

    // `text` must have static storage duration (a string literal).
    static constexpr EngineError invalid_config(const char* text) {
        return EngineError(Kind::InvalidConfig, text);
    }
    static constexpr EngineError invalid_params(const char* text) {
        return EngineError(Kind::InvalidParams, text);
    }
    static constexpr EngineError invalid_buffers(const char* text) {
        return EngineError(Kind::InvalidBuffers, text);
    }
    static constexpr EngineError configure_failed() {
        return EngineError(Kind::ConfigureFailed, "");
    }
    static constexpr EngineError process_failed() { return EngineError(Kind::ProcessFailed, ""); }

    Kind kind() const { return kind_; }
    // The carried text; empty for ConfigureFailed and ProcessFailed.
    const char* text() const { return text_; }

    // The static first part of the display text: "invalid Nivora config: " for InvalidConfig,
    // the whole text for ConfigureFailed and ProcessFailed. display() = prefix() + text().
    const char* prefix() const;

    // "invalid Nivora params: speed must be finite", "Nivora failed to process audio!", ...
    std::string display() const;

    // The display text into `out`, cut to fit and NUL-terminated, without allocating. Returns
    // the number of characters written before the NUL. Any thread.
    std::size_t write_display(std::span<char> out) const;

    // The variant name, followed for the text-carrying ones by the text quoted in parentheses:
    // InvalidParams("speed must be finite"), ConfigureFailed.
    std::string debug() const;

    friend bool operator==(const EngineError& a, const EngineError& b);

  private:
    constexpr EngineError(Kind kind, const char* text) : kind_(kind), text_(text) {}

    Kind kind_;
    const char* text_;
};

} // namespace nivora::product
