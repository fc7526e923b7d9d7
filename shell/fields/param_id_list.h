// A list of parameter ids with room for every parameter, stored inline so that filling it on
// the audio thread never allocates.
#pragma once

#include "product/params/param_table.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace nivora::shell {

class ParamIdList {
  public:
    static constexpr std::size_t capacity = product::param_count;

    // False (and nothing stored) when the list is full.
    bool push_back(std::uint32_t id) {
        if (size_ == capacity) return false;
        ids_[size_++] = id;
        return true;
    }
    void clear() { size_ = 0; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ == capacity; }
    std::uint32_t operator[](std::size_t i) const { return ids_[i]; }
    const std::uint32_t* begin() const { return ids_.data(); }
    const std::uint32_t* end() const { return ids_.data() + size_; }

  private:
    std::array<std::uint32_t, capacity> ids_{};
    std::size_t size_ = 0;
};

} // namespace nivora::shell
