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

// The integer of an IntModParam (its value, never the rest of the record) or
// of a plain int32_t field.
inline int32_t widgetInt(const Widget& w) {
    if (!w.value.ptr) return 0;
    if (w.value.tag == ValueTag::IntModParam) return relaxedLoad(w.value.as<IntModParam>()->value);
    return relaxedLoad(*w.value.as<int32_t>());
}
inline void setWidgetInt(Widget& w, int32_t v) {
    if (!w.value.ptr) return;
    if (w.value.tag == ValueTag::IntModParam) relaxedStore(w.value.as<IntModParam>()->value, v);
    else relaxedStore(*w.value.as<int32_t>(), v);
}

}  // namespace vt
