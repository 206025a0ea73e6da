/*
 * Copies a state's persistent values from one record to another, driven by each field's
 * description. Record arrays are copied recursively, one record per stride, with the same rules as
 * top-level fields. Also gives the byte size of each field kind and copies loaded values into
 * their run-time follower members.
 */
#include "nodes/common/node_description.h"

#include <cstddef>
#include <cstring>
#include <span>

namespace vt {

namespace {

template <class P>
void copyValues(const FieldDesc& d, void* from, void* to) {
    const P* src = static_cast<const P*>(from);
    P* dst = static_cast<P*>(to);
    // Only .value is copied, so the target keeps its own range, default and modulation link.
    for (size_t i = 0; i < d.count; ++i) dst[i].value = src[i].value;
}

void copyFields(std::span<const FieldDesc> fields, void* from, void* to) {
    for (const FieldDesc& d : fields) {
        void* src = d.at(from);
        void* dst = d.at(to);
        switch (d.kind) {
            case FieldKind::ModParam: copyValues<ModParam>(d, src, dst); break;
            case FieldKind::IntModParam: copyValues<IntModParam>(d, src, dst); break;
            case FieldKind::BoolParam: copyValues<BoolParam>(d, src, dst); break;
            case FieldKind::Records:
                for (size_t i = 0; i < d.count; ++i)
                    copyFields({d.members, d.member_count}, static_cast<std::byte*>(src) + i * d.stride,
                               static_cast<std::byte*>(dst) + i * d.stride);
                break;
            // Plain kinds are copied whole: element size times count. For Text this is count
            // bytes, the full buffer.
            default: std::memcpy(dst, src, fieldElementSize(d.kind) * d.count); break;
        }
        // A text field's uint64_t length is copied alongside its bytes.
        if (d.length_at) std::memcpy(d.length_at(to), d.length_at(from), sizeof(uint64_t));
    }
}

}  // namespace

size_t fieldElementSize(FieldKind k) {
    switch (k) {
        case FieldKind::Float: return sizeof(float);
        case FieldKind::Bool: return sizeof(bool);
        case FieldKind::U8: return sizeof(uint8_t);
        case FieldKind::I8: return sizeof(int8_t);
        case FieldKind::U16: return sizeof(uint16_t);
        case FieldKind::I32:
        case FieldKind::Enum: return sizeof(int32_t);
        case FieldKind::U64: return sizeof(uint64_t);
        case FieldKind::ModParam: return sizeof(ModParam);
        case FieldKind::IntModParam: return sizeof(IntModParam);
        case FieldKind::BoolParam: return sizeof(BoolParam);
        case FieldKind::FixedText:
        case FieldKind::Text: return 1;
        // Records return 0 here, because copyFields copies them member by member and never sizes
        // them from this table.
        case FieldKind::Records: return 0;  // a record's size is its field's stride
    }
    return 0;
}

void copyFieldValues(const NodeTypeSpec& spec, void* from, void* to) { copyFields(spec.fields, from, to); }

void followLoadedFields(const NodeTypeSpec& spec, void* state) {
    for (const FieldDesc& d : spec.fields)
        if (d.load_follower) std::memcpy(d.load_follower(state), d.at(state), sizeof(int32_t));
}

}  // namespace vt
