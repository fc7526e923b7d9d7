#include "platform/linux/editor_protocol.h"

namespace nivora::platform::editor_protocol {
namespace {
// Deeper than any menu we build; a deeper one is malformed rather than a stack to exhaust.
constexpr int max_menu_depth = 8;
} // namespace

void MenuItemsWriter::operator()(const std::vector<MenuItem>& items) {
    writer(static_cast<std::uint32_t>(items.size()));
    for (const MenuItem& item : items) {
        writer(item.text);
        writer(item.id);
        writer(item.enabled);
        (*this)(item.children);
    }
}

void MenuItemsReader::operator()(std::vector<MenuItem>& items) {
    items.clear();
    std::uint32_t count = 0;
    reader(count);
    if (!reader.ok()) return;
    // Each item takes at least its two text counts, a flag and a child count.
    if (depth >= max_menu_depth || count > reader.remaining() / 13) {
        reader.fail();
        return;
    }
    MenuItemsReader children{reader, depth + 1};
    for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
        MenuItem item;
        reader(item.text);
        reader(item.id);
        reader(item.enabled);
        children(item.children);
        items.push_back(std::move(item));
    }
}

} // namespace nivora::platform::editor_protocol
