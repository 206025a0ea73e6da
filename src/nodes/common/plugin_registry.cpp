/*
 * Looks up the plugins the loader recorded in the one shared registry, and answers a descriptor's
 * shown name and the state bytes each widget kind's value takes.
 */
#include "nodes/common/plugin_registry.h"

namespace vt {

PluginRegistry& pluginRegistry() {
    static PluginRegistry r;
    return r;
}

std::optional<uint16_t> pluginIndexForId(std::string_view id) {
    const PluginRegistry& reg = pluginRegistry();
    // Searching from the last entry down makes a later-loaded duplicate id win; unused slots are
    // skipped.
    for (uint16_t i = reg.count; i-- > 0;) {
        const PluginRegistryEntry& e = reg.entries[i];
        if (e.in_use && std::string_view(e.id, e.id_len) == id) return i;
    }
    return std::nullopt;
}

std::string_view pluginDisplayName(const PluginDescriptor& d) { return d.name ? d.name : "Plugin"; }

size_t pluginWidgetValueSize(uint8_t kind) {
    switch (kind) {
        case PLUGIN_WIDGET_KNOB:
        case PLUGIN_WIDGET_INT_KNOB:
        case PLUGIN_WIDGET_DROPDOWN:
        case PLUGIN_WIDGET_FADER: return 4;
        case PLUGIN_WIDGET_TOGGLE:
        case PLUGIN_WIDGET_LED: return 1;
        default: return 0;
    }
}

}  // namespace vt
