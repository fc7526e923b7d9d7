/*
 * Sorts preset paths with the default preset first, then by letter-case-folded components, then by
 * raw bytes to break ties. PresetOrder's call operator is the comparator that sort_presets hands
 * to std::sort. compare_components serves both the folded pass and the raw pass.
 */
#include "framework/io/file/preset_order.h"

#include "framework/io/file/unicode_lower.h"

#include <algorithm>

namespace nivora::io {
namespace {

// Component-wise lexicographic order with `key` applied to each component.
template <class Key>
int compare_components(const PresetPath& a, const PresetPath& b, Key key) {
    // Only the shared prefix is compared component by component; for example {"a"} against
    // {"a","b"} ties there, and the shorter path then sorts first.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int c = key(a[i]).compare(key(b[i]));
        if (c != 0) return c;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

bool PresetOrder::is_default(const PresetPath& path) const {
    return path.size() == 1 && name_before_first_dot(path[0]) == default_name_;
}

bool PresetOrder::operator()(const PresetPath& a, const PresetPath& b) const {
    const bool a_default = is_default(a);
    const bool b_default = is_default(b);
    // Only a mismatch decides here; two default paths (such as "Init.nvr" and "Init.bak") fall
    // through to the name comparisons.
    if (a_default != b_default) return a_default;
    const int folded =
        compare_components(a, b, [](const std::string& s) { return unicode_lower(s); });
    if (folded != 0) return folded < 0;
    return compare_components(a, b, [](const std::string& s) -> const std::string& { return s; }) <
           0;
}

void sort_presets(std::vector<PresetPath>& presets, const PresetOrder& order) {
    std::sort(presets.begin(), presets.end(), order);
}

} // namespace nivora::io
