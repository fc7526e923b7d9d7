// The order of the preset list: the default preset first, then path by path, component by
// component, without regard to letter case.
#pragma once

#include "framework/io/file/preset_tree.h"

#include <string>
#include <vector>

namespace nivora::io {

// A strict total order on preset paths. [any thread]
//  1. A path of one component whose file name, cut at its first ".", equals the default name
//     comes before every other path.
//  2. Otherwise components are compared one by one, each Unicode-lower-cased and compared as
//     bytes; the first difference decides, and a path that is a prefix of the other comes
//     first.
//  3. Paths equal so far ("A.nvr" and "a.nvr") are ordered by their raw bytes in the same way,
//     so that no two different presets are equivalent and stepping reaches each of them.
class PresetOrder {
  public:
    explicit PresetOrder(std::string default_name) : default_name_(std::move(default_name)) {}
    bool operator()(const PresetPath& a, const PresetPath& b) const;
    bool is_default(const PresetPath& path) const;

  private:
    std::string default_name_;
};

void sort_presets(std::vector<PresetPath>& presets, const PresetOrder& order);

} // namespace nivora::io
