/*
 * Turns a node's state record into patch-file JSON and back, driven by each node type's field
 * descriptions or by the type's own payload hooks when it has them. Writing goes snapshotNodeData,
 * then writeNodeData, giving one object whose single key is the type name and whose value is the
 * payload. Reading goes the other way: parseNodeData fills a fresh record made by
 * makePayloadRecord, then applyNodeData copies it into a node of the same type. While copying,
 * applyNodeData puts back non-finite floats, holds text lengths to their buffers and turns path
 * separators into "/".
 */
#include "patch/node_data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

namespace {

// An integer element, held to the field's range where the field asks for it.
template <class T>
Error readIntoInteger(const FieldDesc& d, const JsonValue& v, T& out) {
    // Both the range check and the parse come from readIntegerAs, which gives the type's own
    // limits. The held clamp applies only afterwards, so a value outside T's range fails rather
    // than being clamped.
    auto r = readIntegerAs<T>(v);
    if (!r) return r.error();
    T x = *r;
    if (d.held) {
        // Widening to __int128 lets every T, uint64_t included, compare with the bounds without
        // sign or wrap problems. With low 1 and high 16, a read value of 200 is stored as 16.
        if (static_cast<__int128>(x) < d.low) x = static_cast<T>(d.low);
        else if (static_cast<__int128>(x) > d.high) x = static_cast<T>(d.high);
    }
    out = x;
    return Error::None;
}

template <class T, class F>
Error store(Result<T> r, F&& put) {
    // Nothing is written to the record unless the read succeeds.
    if (!r) return r.error();
    put(*r);
    return Error::None;
}

bool holdsInteger(FieldKind k) {
    switch (k) {
        case FieldKind::U8:
        case FieldKind::I8:
        case FieldKind::U16:
        case FieldKind::I32:
        case FieldKind::U64:
        case FieldKind::Enum:
        case FieldKind::IntModParam: return true;
        default: return false;
    }
}

// One scalar element of a field.
Error readElement(const FieldDesc& d, const JsonValue& given, void* at, PayloadOptions options) {
    JsonValue rewritten;
    const JsonValue* value = &given;
    // With this option, a whole number token such as 2.0 or 2e0 is replaced by its integer text
    // "2" before an integer-holding kind reads it. Float and bool kinds always see the token
    // unchanged.
    if (options.whole_numbers_as_integers && holdsInteger(d.kind)) {
        if (auto text = wholeNumberText(given)) {
            rewritten.kind = JsonValue::Kind::Number;
            rewritten.text = std::move(*text);
            value = &rewritten;
        }
    }
    const JsonValue& v = *value;
    switch (d.kind) {
        case FieldKind::Float: return store(readFloat(v), [&](float x) { *static_cast<float*>(at) = x; });
        case FieldKind::Bool: return store(readBool(v), [&](bool x) { *static_cast<bool*>(at) = x; });
        case FieldKind::U8: return readIntoInteger(d, v, *static_cast<uint8_t*>(at));
        case FieldKind::I8: return readIntoInteger(d, v, *static_cast<int8_t*>(at));
        case FieldKind::U16: return readIntoInteger(d, v, *static_cast<uint16_t*>(at));
        case FieldKind::I32: return readIntoInteger(d, v, *static_cast<int32_t*>(at));
        case FieldKind::U64: return readIntoInteger(d, v, *static_cast<uint64_t*>(at));
        case FieldKind::Enum:
            return store(readEnum(v, d.names), [&](int32_t x) { *static_cast<int32_t*>(at) = x; });
        case FieldKind::ModParam:
            return store(readFloat(v), [&](float x) { static_cast<ModParam*>(at)->value = x; });
        case FieldKind::IntModParam: return readIntoInteger(d, v, static_cast<IntModParam*>(at)->value);
        case FieldKind::BoolParam:
            return store(readBool(v), [&](bool x) { static_cast<BoolParam*>(at)->value = x; });
        case FieldKind::FixedText:
        case FieldKind::Text:
        // Text and record kinds have no single element and are handled in readField; reaching here
        // with one is UnexpectedToken.
        case FieldKind::Records: break;
    }
    return Error::UnexpectedToken;
}

Error readFixedText(const FieldDesc& d, const JsonValue& v, void* at) {
    // A string must fill the buffer exactly: "abc" for a count of 4 is LengthMismatch. An array of
    // the wrong length is UnexpectedToken instead.
    if (v.kind == JsonValue::Kind::String && v.text.size() != d.count) return Error::LengthMismatch;
    if (v.isArray() && v.items.size() != d.count) return Error::UnexpectedToken;
    auto bytes = readByteText(v);
    if (!bytes) return bytes.error();
    std::memcpy(at, bytes->data(), d.count);
    return Error::None;
}

Error readField(const FieldDesc& d, const JsonValue& v, void* record, PayloadOptions options) {
    void* at = d.at(record);
    if (d.kind == FieldKind::FixedText) return readFixedText(d, v, at);
    if (d.kind == FieldKind::Text) {
        auto bytes = readByteText(v);
        if (!bytes) return bytes.error();
        // Bytes beyond the buffer are dropped and the rest of the buffer is zeroed. For a count of
        // 8 and 3 bytes, 5 zero bytes follow and the length field holds 3.
        const size_t n = std::min<size_t>(bytes->size(), d.count);
        std::memcpy(at, bytes->data(), n);
        std::memset(static_cast<char*>(at) + n, 0, d.count - n);
        *static_cast<uint64_t*>(d.length_at(record)) = n;
        return Error::None;
    }
    if (d.kind == FieldKind::Records) {
        // An array of record objects. Every record is read, so an error in any
        // of them fails the payload; those beyond the field's count are then
        // dropped, and missing ones keep what they hold.
        if (!v.isArray()) return Error::UnexpectedToken;
        // Scratch storage for records past the field's count, sized up to whole max_align_t units
        // so it is aligned for any record.
        std::vector<std::max_align_t> spare;
        for (size_t i = 0; i < v.items.size(); ++i) {
            void* rec = static_cast<char*>(at) + i * d.stride;
            if (i >= d.count) {
                if (spare.empty()) spare.resize((d.stride + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
                // The scratch record starts as a copy of the first record, so each extra record is
                // read over sane values. What it reads is then discarded.
                std::memcpy(spare.data(), at, d.stride);
                rec = spare.data();
            }
            if (Error e = readFields({d.members, d.member_count}, v.items[i], rec, options); !ok(e)) return e;
        }
        return Error::None;
    }
    if (!d.is_array) return readElement(d, v, at, options);
    // An array of rows is an array of arrays, each row flat after the last.
    const size_t rows = d.rows > 1 ? d.rows : 1, per_row = d.count / rows;
    // The outer array holds one entry per row, or every element when there are no rows. When there
    // are no rows, the loop below checks that same array again as its single row.
    if (!v.isArray() || v.items.size() != (rows > 1 ? rows : d.count)) return Error::UnexpectedToken;
    const size_t stride = fieldElementSize(d.kind);
    for (size_t r = 0; r < rows; ++r) {
        const JsonValue& row = rows > 1 ? v.items[r] : v;
        if (!row.isArray() || row.items.size() != per_row) return Error::UnexpectedToken;
        for (size_t i = 0; i < per_row; ++i) {
            // Elements sit contiguously in row order, each fieldElementSize bytes apart.
            void* el = static_cast<char*>(at) + (r * per_row + i) * stride;
            if (Error e = readElement(d, row.items[i], el, options); !ok(e)) return e;
        }
    }
    return Error::None;
}

void writeElement(JsonWriter& w, const FieldDesc& d, const void* at) {
    switch (d.kind) {
        case FieldKind::Float: w.floatValue(*static_cast<const float*>(at)); break;
        case FieldKind::Bool: w.boolean(*static_cast<const bool*>(at)); break;
        case FieldKind::U8: w.unsignedInteger(*static_cast<const uint8_t*>(at)); break;
        case FieldKind::I8: w.integer(*static_cast<const int8_t*>(at)); break;
        case FieldKind::U16: w.unsignedInteger(*static_cast<const uint16_t*>(at)); break;
        case FieldKind::I32: w.integer(*static_cast<const int32_t*>(at)); break;
        case FieldKind::U64: w.unsignedInteger(*static_cast<const uint64_t*>(at)); break;
        case FieldKind::Enum: {
            // A value outside the names takes the name of the field's stand-in
            // entry: a bare number would not read back.
            const int32_t x = *static_cast<const int32_t*>(at);
            const bool named = x >= 0 && static_cast<size_t>(x) < d.names.size();
            // d.names is indexed with outside_entry whenever x is negative or past the last name.
            w.string(d.names[named ? static_cast<size_t>(x) : d.outside_entry]);
            break;
        }
        case FieldKind::ModParam: w.floatValue(static_cast<const ModParam*>(at)->value); break;
        case FieldKind::IntModParam: w.integer(static_cast<const IntModParam*>(at)->value); break;
        case FieldKind::BoolParam: w.boolean(static_cast<const BoolParam*>(at)->value); break;
        case FieldKind::FixedText:
        case FieldKind::Text:
        case FieldKind::Records: break;
    }
}

void writeField(JsonWriter& w, const FieldDesc& d, const void* record) {
    void* rec = const_cast<void*>(record);
    const auto* at = static_cast<const uint8_t*>(d.at(rec));
    // A fixed text always writes its whole buffer, trailing zero bytes included.
    if (d.kind == FieldKind::FixedText) return w.byteText(std::span<const uint8_t>(at, d.count));
    if (d.kind == FieldKind::Text) {
        // A stored length larger than the buffer is held to the buffer's size, so only bytes
        // inside it are written.
        const uint64_t n = std::min<uint64_t>(*static_cast<const uint64_t*>(d.length_at(rec)), d.count);
        return w.byteText(std::span<const uint8_t>(at, n));
    }
    if (d.kind == FieldKind::Records) {
        w.beginArray();
        // Every record up to the field's count is written. A written file therefore always holds
        // count records, whatever was read.
        for (size_t i = 0; i < d.count; ++i) writeFields(w, {d.members, d.member_count}, at + i * d.stride);
        w.endArray();
        return;
    }
    if (!d.is_array) return writeElement(w, d, at);
    const size_t rows = d.rows > 1 ? d.rows : 1, per_row = d.count / rows;
    const size_t stride = fieldElementSize(d.kind);
    // This mirrors readField's layout: a flat array without rows, an array of row arrays with
    // them.
    if (rows > 1) w.beginArray();
    for (size_t r = 0; r < rows; ++r) {
        w.beginArray();
        for (size_t i = 0; i < per_row; ++i) writeElement(w, d, at + (r * per_row + i) * stride);
        w.endArray();
    }
    if (rows > 1) w.endArray();
}

// The patch writer and reader as a hand-written payload sees them.
PayloadWriter payloadWriterOf(JsonWriter& w) {
    PayloadWriter p;
    // The writer keeps only a pointer to `w`, so `w` must outlive every use of the returned
    // PayloadWriter. The lambdas capture nothing, so each converts to a plain function pointer
    // that finds the JsonWriter through `out`.
    p.out = &w;
    p.text = [](void* out, const char* key, const uint8_t* bytes, size_t n) {
        auto& jw = *static_cast<JsonWriter*>(out);
        jw.key(key);
        jw.byteText(std::span<const uint8_t>(bytes, n));
    };
    p.integer = [](void* out, const char* key, uint64_t value) {
        auto& jw = *static_cast<JsonWriter*>(out);
        jw.key(key);
        jw.unsignedInteger(value);
    };
    return p;
}

// The one member under `key`; a key given twice is DuplicateField.
Error uniqueMember(const JsonValue& obj, const char* key, const JsonValue*& found) {
    found = nullptr;
    // The whole object is scanned rather than stopping at the first match. This finds a repeated
    // key even when the parse kept duplicates.
    for (size_t i = 0; i < obj.keys.size(); ++i) {
        if (obj.keys[i] != key) continue;
        if (found) return Error::DuplicateField;
        found = &obj.items[i];
    }
    return Error::None;
}

PayloadReader payloadReaderOf(const JsonValue& obj) {
    PayloadReader p;
    // The hook interface takes a void pointer, and the lambdas below only read through it.
    p.in = const_cast<JsonValue*>(&obj);
    p.text = [](void* in, const char* key, std::string& bytes, bool& found) {
        const JsonValue* v = nullptr;
        if (Error e = uniqueMember(*static_cast<const JsonValue*>(in), key, v); !ok(e)) return e;
        // A missing key is not an error: found is false, and the hook decides whether it needs the
        // value.
        found = v != nullptr;
        if (!v) return Error::None;
        auto r = readByteText(*v);
        if (!r) return r.error();
        bytes = std::move(*r);
        return Error::None;
    };
    p.integer = [](void* in, const char* key, uint64_t max, uint64_t& value, bool& found) {
        const JsonValue* v = nullptr;
        if (Error e = uniqueMember(*static_cast<const JsonValue*>(in), key, v); !ok(e)) return e;
        found = v != nullptr;
        if (!v) return Error::None;
        auto r = readUnsigned(*v, max);
        if (!r) return r.error();
        value = *r;
        return Error::None;
    };
    return p;
}

// A linear search returning the first field with this key, or null.
const FieldDesc* fieldByKey(std::span<const FieldDesc> fields, std::string_view key) {
    for (const FieldDesc& f : fields)
        if (key == f.key) return &f;
    return nullptr;
}

// A non-finite float of a loaded record keeps the node's own default.
void mendNonFinite(const NodeTypeSpec& spec, void* live, const void* defaults) {
    for (const FieldDesc& d : spec.fields) {
        if (d.kind != FieldKind::Float && d.kind != FieldKind::ModParam) continue;
        auto* at = static_cast<char*>(d.at(live));
        // `defaults` is laid out like `live`, so each field's offset finds its default value.
        const auto* def = static_cast<const char*>(d.at(const_cast<void*>(defaults)));
        const size_t stride = fieldElementSize(d.kind);
        for (size_t i = 0; i < d.count; ++i) {
            // For ModParam, only the value member is checked and replaced; the rest of the
            // parameter is left alone.
            float* v = d.kind == FieldKind::Float ? reinterpret_cast<float*>(at + i * stride)
                                                  : &reinterpret_cast<ModParam*>(at + i * stride)->value;
            const float* dv = d.kind == FieldKind::Float
                                  ? reinterpret_cast<const float*>(def + i * stride)
                                  : &reinterpret_cast<const ModParam*>(def + i * stride)->value;
            if (!std::isfinite(*v)) *v = *dv;
        }
    }
}

// Lets applyNodeData skip making a defaults copy when every float is finite.
bool hasNonFinite(const NodeTypeSpec& spec, void* state) {
    for (const FieldDesc& d : spec.fields) {
        if (d.kind != FieldKind::Float && d.kind != FieldKind::ModParam) continue;
        const auto* at = static_cast<const char*>(d.at(state));
        const size_t stride = fieldElementSize(d.kind);
        for (size_t i = 0; i < d.count; ++i) {
            const float v = d.kind == FieldKind::Float ? *reinterpret_cast<const float*>(at + i * stride)
                                                       : reinterpret_cast<const ModParam*>(at + i * stride)->value;
            if (!std::isfinite(v)) return true;
        }
    }
    return false;
}

template <class T>
void clampTo(void* at, uint64_t cap) {
    T& v = *static_cast<T*>(at);
    // Widening to uint64_t compares correctly for the unsigned kinds this is called with.
    if (static_cast<uint64_t>(v) > cap) v = static_cast<T>(cap);
}

// Every text length is held to its buffer: a Text's own count, and the
// "<key>_len" field beside a fixed text.
void clampTextLengths(const NodeTypeSpec& spec, void* live) {
    for (const FieldDesc& d : spec.fields) {
        if (d.kind == FieldKind::Text) clampTo<uint64_t>(d.length_at(live), d.count);
        if (d.kind != FieldKind::FixedText) continue;
        // The length of a fixed text is found by name: a field "name" pairs with "name_len". Only
        // a scalar U8, U16 or U64 length is clamped; other kinds are left as they are.
        const FieldDesc* len = fieldByKey(spec.fields, std::string(d.key) + "_len");
        if (!len || len->is_array) continue;
        void* at = len->at(live);
        switch (len->kind) {
            case FieldKind::U8: clampTo<uint8_t>(at, d.count); break;
            case FieldKind::U16: clampTo<uint16_t>(at, d.count); break;
            case FieldKind::U64: clampTo<uint64_t>(at, d.count); break;
            default: break;
        }
    }
}

// Paths saved on a system with "\\" separators read with "/".
void mendPathSeparators(const NodeTypeSpec& spec, void* live) {
    for (const FieldDesc& d : spec.fields) {
        if (d.kind != FieldKind::FixedText && d.kind != FieldKind::Text) continue;
        if (!std::string_view(d.key).ends_with("_path")) continue;
        char* text = static_cast<char*>(d.at(live));
        // The whole buffer is rewritten, not only the bytes up to its length; zero bytes are not
        // affected.
        std::replace(text, text + d.count, '\\', '/');
    }
}

}  // namespace

std::shared_ptr<void> makePayloadRecord(const NodeTypeSpec& spec) {
    // A type with no state initialiser has no record, and callers treat the null pointer as "no
    // payload".
    if (!spec.init_state) return nullptr;
    const auto align = std::align_val_t(spec.state_align);
    void* p = ::operator new(spec.state_size, align);
    spec.init_state(p);
    // The storage is freed with the same alignment it was allocated with, as aligned operator
    // delete requires.
    return std::shared_ptr<void>(p, [align](void* q) { ::operator delete(q, align); });
}

NodeData snapshotNodeData(const Node& node) {
    NodeData d;
    d.tag = node.node_type;
    const NodeTypeSpec* spec = nodeTypeSpec(node.node_type);
    // With no spec or no state, the result carries the tag alone, and writeNodeData writes it with
    // an empty payload.
    if (!spec || !node.state) return d;
    d.record = makePayloadRecord(*spec);
    if (!d.record) return d;
    // A type's own snapshot hook takes priority over the plain copy of its described fields.
    if (spec->hooks.payload.snapshot_payload) spec->hooks.payload.snapshot_payload(node.state, d.record.get());
    else copyFieldValues(*spec, node.state, d.record.get());
    return d;
}

void writeFields(JsonWriter& w, std::span<const FieldDesc> fields, const void* record) {
    w.beginObject();
    for (const FieldDesc& d : fields) {
        w.key(d.key);
        writeField(w, d, record);
    }
    w.endObject();
}

void writeNodeData(JsonWriter& w, const NodeData& data) {
    w.beginObject();
    // The document form is {"TypeName":payload}, with the type name as the only key.
    w.key(nodeTypeName(data.tag));
    const NodeTypeSpec* spec = nodeTypeSpec(data.tag);
    // An empty payload object keeps the file readable, since parseNodeData requires the payload to
    // be an object.
    if (!spec || !data.record) {
        w.beginObject();
        w.endObject();
    } else if (spec->hooks.payload.write_payload) {
        w.beginObject();
        PayloadWriter pw = payloadWriterOf(w);
        spec->hooks.payload.write_payload(data.record.get(), pw);
        w.endObject();
    } else {
        writeFields(w, spec->fields, data.record.get());
    }
    w.endObject();
}

// Keys that match no field are skipped. A field given twice is DuplicateField even when the parse
// kept duplicate keys. Fields are read in document order, so a failure can leave earlier fields
// already written into the record.
Error readFields(std::span<const FieldDesc> fields, const JsonValue& obj, void* record, PayloadOptions options) {
    if (!obj.isObject()) return Error::UnexpectedToken;
    std::vector<bool> seen(fields.size());
    for (size_t m = 0; m < obj.keys.size(); ++m) {
        const FieldDesc* d = fieldByKey(fields, obj.keys[m]);
        if (!d) continue;
        const size_t i = static_cast<size_t>(d - fields.data());
        if (seen[i]) return Error::DuplicateField;
        seen[i] = true;
        if (Error e = readField(*d, obj.items[m], record, options); !ok(e)) return e;
    }
    // Required fields are checked only after every member has been read.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !seen[i]) return Error::MissingField;
    return Error::None;
}

Result<NodeData> parseNodeData(const JsonValue& v, PayloadOptions options) {
    // The first key names the node type; anything else is checked only after the payload has been
    // read.
    if (!v.isObject() || v.keys.empty()) return std::unexpected(Error::UnexpectedToken);
    auto type = nodeTypeFromTag(v.keys[0]);
    const NodeTypeSpec* spec = type ? nodeTypeSpec(*type) : nullptr;
    if (!spec) return std::unexpected(Error::UnknownField);
    NodeData data;
    data.tag = *type;
    data.record = makePayloadRecord(*spec);
    const JsonValue& payload = v.items[0];
    // The payload must be an object even for a type without a record, whose payload is then not
    // read at all.
    if (!payload.isObject()) return std::unexpected(Error::UnexpectedToken);
    if (data.record) {
        Error e = Error::None;
        if (spec->hooks.payload.read_payload) {
            PayloadReader pr = payloadReaderOf(payload);
            e = spec->hooks.payload.read_payload(pr, data.record.get());
        } else {
            e = readFields(spec->fields, payload, data.record.get(), options);
        }
        if (!ok(e)) return std::unexpected(e);
    }
    // A second key after the type is refused only here, so a payload error is reported ahead of
    // it.
    if (v.keys.size() > 1) return std::unexpected(Error::UnexpectedToken);
    return data;
}

Result<NodeData> parseNodeData(std::string_view json) {
    // Duplicate keys pass the parse, leaving readFields and uniqueMember to report a repeated
    // field as DuplicateField. Other repeats are allowed through.
    auto v = parseJson(json, {.reject_duplicate_keys = false});
    if (!v) return std::unexpected(v.error());
    return parseNodeData(*v);
}

Result<NodeType> parseNodeType(const JsonValue& v) {
    if (!v.isScalarText()) return std::unexpected(Error::UnexpectedToken);
    // A type name is tried first; otherwise the text must be an index below kNodeTypeCount.
    if (auto t = nodeTypeFromTag(v.text)) return *t;
    auto i = readEnumIndex(v.text, kNodeTypeCount);
    if (!i) return std::unexpected(i.error());
    return static_cast<NodeType>(*i);
}

bool applyNodeData(Node& node, const NodeData& data) {
    // Only a tag mismatch gives false. A missing spec, state or record is a successful apply that
    // changes nothing.
    if (data.tag != node.node_type) return false;
    const NodeTypeSpec* spec = nodeTypeSpec(node.node_type);
    if (!spec || !node.state || !data.record) return true;
    if (spec->hooks.payload.apply_payload) {
        spec->hooks.payload.apply_payload(data.record.get(), node.state);
        return true;
    }
    // The node was just made, so its state holds the type's defaults.
    std::shared_ptr<void> defaults;
    // The node's current values, which are its defaults here, are saved before the copy overwrites
    // them, so non-finite loaded floats can be put back.
    if (hasNonFinite(*spec, data.record.get())) {
        defaults = makePayloadRecord(*spec);
        copyFieldValues(*spec, node.state, defaults.get());
    }
    copyFieldValues(*spec, data.record.get(), node.state);
    if (defaults) mendNonFinite(*spec, node.state, defaults.get());
    // These repairs run after the copy, on the live state, and only on the path without an apply
    // hook; a type's apply hook gets none of them.
    clampTextLengths(*spec, node.state);
    mendPathSeparators(*spec, node.state);
    followLoadedFields(*spec, node.state);
    return true;
}

}  // namespace vt
