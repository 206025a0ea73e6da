// The Subpatching tab: the face of the shown SubpatchContainer.
#include "inspector/tabs.h"
#include "render/ui_draw.h"

namespace vt {

void subpatchContainerInspector(EditorState& e, const ContentRect& c) {
    if (!e.signal_views.container_shown) {
        uiTextCentred("Select a subpatch container", 12, c.x, c.y, c.w, c.h, palette::kText, kWidgetLayer);
        return;
    }
}

void subpatchingTabWheel(EditorState&, const ContentRect&) {}

}  // namespace vt
