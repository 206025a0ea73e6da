#pragma once
// A node's saved parameters: the payload record of its type, written and read
// as the one-member object {"<Type>":{payload}}. The payload of every type is
// its description's field list (keys and order); a type with an irregular
// payload brings its own functions (PayloadHooks).
#include <memory>
#include <string_view>

#include "engine/node.h"
#include "engine/node_description.h"
#include "patch/json.h"

namespace vt {

// The payload record is a state record of the tag's type: made with the
// type's defaults, then overwritten with the saved values. Null for a
// stateless type.
struct NodeData {
    NodeType tag = NodeType::Empty;
    std::shared_ptr<void> record;
};

// A fresh record of a type with its defaults (null when the type has no state).
std::shared_ptr<void> makePayloadRecord(const NodeTypeSpec& spec);

// The saved part of a live node.
NodeData snapshotNodeData(const Node& node);

// Writes {"<Type>":{...}} at a value position.
void writeNodeData(JsonWriter& w, const NodeData& data);

// How a payload is read where it was found.
struct PayloadOptions {
    // Inside a document every node is read as the document writer would
    // write it back, so a whole number such as 2.0 reaches an integer or
    // enumeration field as the integer 2. A payload read on its own keeps the
    // stricter enumeration rule.
    bool whole_numbers_as_integers = false;
};

// Reads a NodeData value; the one member's key names the type. A type not
// registered in this build fails with UnknownField like an unknown name.
Result<NodeData> parseNodeData(const JsonValue& v, PayloadOptions options = {});
// The same from a text on its own (repeated keys are then the readers' to
// find, as they are within a document).
Result<NodeData> parseNodeData(std::string_view json);

// Reads a "node_type" value: the identifier, or its number as an integer text.
Result<NodeType> parseNodeType(const JsonValue& v);

// Reads a payload object into a record by the type's field list: keys in any
// order, unknown keys skipped, a repeated known key DuplicateField, missing
// keys keep the record's defaults (a required one fails with MissingField),
// values of held fields are held to their range.
Error readFields(std::span<const FieldDesc> fields, const JsonValue& obj, void* record,
                 PayloadOptions options = {});
void writeFields(JsonWriter& w, std::span<const FieldDesc> fields, const void* record);

// Copies loaded data into a node just made with its type's defaults: a
// parameter's value only, plain fields whole. Values the node must not see
// are mended here: a non-finite float keeps the type's default, a text length
// is held to its buffer. Data of another type than the node leaves the node's
// defaults (and answers false).
bool applyNodeData(Node& node, const NodeData& data);

}  // namespace vt
