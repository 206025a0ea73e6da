#pragma once
// The JSON of patch files: a value tree read through nlohmann-json's SAX
// parser that keeps every number's text, the minified writer with the exact
// float, string and byte-text forms the files use, and the value rules the
// typed readers share (numbers, integers, enumerations, byte texts).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/error.h"

namespace vt {

// A parsed JSON value. Numbers keep their text as written, so that integer
// and float fields read them by their own rules; objects keep their members
// in document order.
struct JsonValue {
    enum class Kind : uint8_t { Null, False, True, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;               // a string's decoded bytes, or a number's text
    std::vector<JsonValue> items;   // array elements, or object member values
    std::vector<std::string> keys;  // object member keys, beside `items`

    bool isObject() const { return kind == Kind::Object; }
    bool isArray() const { return kind == Kind::Array; }
    bool isScalarText() const { return kind == Kind::Number || kind == Kind::String; }
    // The first member with this key, or null.
    const JsonValue* member(std::string_view key) const;
};

// Nesting beyond this many arrays and objects fails with SyntaxError.
constexpr size_t kMaxJsonDepth = 256;

struct JsonParseOptions {
    // A key repeated within one object fails the parse with DuplicateField.
    bool reject_duplicate_keys = true;
};

// The JSON library takes a NUL byte for the end of the text, so whatever
// follows one would go unread. No JSON text holds a raw NUL (a string writes
// it escaped): a reader refuses a text with one as SyntaxError. Gives where
// the first is, or npos.
size_t findNulByte(std::string_view text);

// Parses one complete JSON text. Malformed text (a NUL byte included) gives
// SyntaxError, a text that ends early UnexpectedEndOfInput.
Result<JsonValue> parseJson(std::string_view text, JsonParseOptions options = {});

// ---- Writing ------------------------------------------------------------------

// Appends minified JSON to `out`. Commas are placed by the writer; a value
// inside an object follows its key().
struct JsonWriter {
    std::string out;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view k);
    void floatValue(float v);
    void integer(int64_t v);
    void unsignedInteger(uint64_t v);
    void boolean(bool v);
    void string(std::string_view bytes);  // escaped; the bytes must be valid UTF-8
    // A byte text: a string when the bytes are valid UTF-8, else an array of
    // their values.
    void byteText(std::span<const uint8_t> bytes);
    void byteText(std::string_view bytes);
    void null();
    // Appends an already written value (a payload written on its own).
    void raw(std::string_view json);

private:
    struct Level {
        bool is_array;
        bool first;
    };
    std::vector<Level> levels_;
    bool after_key_ = false;
    void separate();
    void appendString(std::string_view bytes);
};

// The float form of the files: NaN as "nan"/"-nan" (quoted), the infinities
// as "inf"/"-inf" (quoted), any other value widened to double and written
// with its shortest round-trip digits in positional notation.
void appendFloat(std::string& out, float v);
bool isValidUtf8(std::span<const uint8_t> bytes);

// ---- Value rules ----------------------------------------------------------------

// A 32-bit float from a number or a string holding a number text; "nan",
// "inf" and "infinity" in any case with an optional sign are accepted.
Result<float> readFloat(const JsonValue& v);

// An integer in [min, max] from a number or a string: a decimal integer text
// (optional sign, underscores between digits), or a number text whose value
// is whole.
Result<int64_t> readInteger(const JsonValue& v, int64_t min, int64_t max);
Result<uint64_t> readUnsigned(const JsonValue& v, uint64_t max);

template <class T>
Result<T> readIntegerAs(const JsonValue& v) {
    if constexpr (std::is_same_v<T, uint64_t>) {
        return readUnsigned(v, UINT64_MAX);
    } else {
        auto r = readInteger(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
        if (!r) return std::unexpected(r.error());
        return static_cast<T>(*r);
    }
}

Result<bool> readBool(const JsonValue& v);

// An enumeration value: one of `names` exactly, or an integer text naming a
// value 0..n-1; anything else InvalidEnumTag.
Result<int32_t> readEnum(const JsonValue& v, std::span<const char* const> names);
// The integer-text part of the enumeration rule: a value 0..count-1 or
// InvalidEnumTag.
Result<int32_t> readEnumIndex(std::string_view text, size_t count);

// The integer text that the document writer gives a number token with a
// whole value ("2" for 2.0 or 2e0); nothing for any other value or token.
std::optional<std::string> wholeNumberText(const JsonValue& v);

// A byte text: a string's bytes, or an array of integers 0-255.
Result<std::string> readByteText(const JsonValue& v);

}  // namespace vt
