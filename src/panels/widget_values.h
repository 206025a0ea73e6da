#pragma once
// Reading and writing what a widget refers to in a node's state, with the
// relaxed atomic accesses the audio thread's reads pair with.
#include <cstdint>

#include "nodes/common/node_gui.h"
#include "nodes/common/params.h"

namespace vt {

// The bool of a BoolParam or a plain bool field.
inline bool widgetBool(const Widget& w) {
    if (!w.value.ptr) return false;
    if (w.value.tag == ValueTag::BoolParam) return relaxedLoad(w.value.as<BoolParam>()->value);
    return relaxedLoad(*w.value.as<bool>());
}
inline void setWidgetBool(Widget& w, bool v) {
    if (!w.value.ptr) return;
    if (w.value.tag == ValueTag::BoolParam) relaxedStore(w.value.as<BoolParam>()->value, v);
    else relaxedStore(*w.value.as<bool>(), v);
}

}  // namespace vt
