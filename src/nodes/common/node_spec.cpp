/*
 * Copies the field values of one state record of a node type into another, field by field as the
 * type's spec lists them. Parameter fields copy only their value, so the target keeps its own
 * range and modulation binding; other kinds copy as raw bytes, and a field with a length slot also
 * gets its 64-bit length copied.
 */
#include "nodes/common/node_spec.h"

#include <cstring>

namespace vt {

namespace {

// Bytes per element for a raw copy, one per char for text kinds; an unlisted kind gives 0, so its
// memcpy copies nothing.
size_t plainSize(FieldKind k) {
    switch (k) {
        case FieldKind::Float: return sizeof(float);
        case FieldKind::Bool: return sizeof(bool);
        case FieldKind::U8: return sizeof(uint8_t);
        case FieldKind::I8: return sizeof(int8_t);
        case FieldKind::U16: return sizeof(uint16_t);
        case FieldKind::I32:
        case FieldKind::Enum: return sizeof(int32_t);
        case FieldKind::U64: return sizeof(uint64_t);
        case FieldKind::FixedText:
        case FieldKind::Text: return 1;
        default: return 0;
    }
}

template <class P>
void copyValues(const FieldDesc& d, void* from, void* to) {
    const P* src = static_cast<const P*>(from);
    P* dst = static_cast<P*>(to);
    for (size_t i = 0; i < d.count; ++i) dst[i].value = src[i].value;
}

}  // namespace

void copyFieldValues(const NodeTypeSpec& spec, void* from, void* to) {
    for (const FieldDesc& d : spec.fields) {
        void* src = d.at(from);
        void* dst = d.at(to);
        switch (d.kind) {
            case FieldKind::ModParam: copyValues<ModParam>(d, src, dst); break;
            case FieldKind::IntModParam: copyValues<IntModParam>(d, src, dst); break;
            case FieldKind::BoolParam: copyValues<BoolParam>(d, src, dst); break;
            default: std::memcpy(dst, src, plainSize(d.kind) * d.count); break;
        }
        if (d.length_at) std::memcpy(d.length_at(to), d.length_at(from), sizeof(uint64_t));
    }
}

}  // namespace vt
