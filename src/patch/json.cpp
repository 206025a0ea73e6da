/*
 * Parses JSON text into a JsonValue tree, writes JSON through JsonWriter, and reads tree values as
 * checked integers, floats, flags, enum indices and byte strings. Parsing runs nlohmann's SAX
 * interface, with TreeBuilder building the tree and refusing duplicate keys and nesting past
 * kMaxJsonDepth. Numbers keep their source text, so each reader decides how to interpret it;
 * readWhole underlies the integer readers and also takes whole values written with a fraction or
 * exponent. The writer tracks nesting levels to place commas. Byte strings that are not valid
 * UTF-8 are written as arrays of byte numbers, the form readByteText takes back.
 */
#include "patch/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace vt {

// For objects, keys and items run in parallel: the i-th key names the i-th item. Lookup is linear
// and returns the first match.
const JsonValue* JsonValue::member(std::string_view key) const {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

// ---- Parsing ------------------------------------------------------------------

namespace {

// Builds the value tree from the SAX events. The parser itself is iterative;
// the depth limit keeps the tree (and its recursive destruction) shallow.
struct TreeBuilder : nlohmann::json_sax<nlohmann::json> {
    JsonValue root;
    // Only the innermost open container gains items, so the pointers to outer ones, which sit in
    // their parents' items vectors, are never moved by a reallocation.
    std::vector<JsonValue*> open;  // the containers being filled, innermost last
    bool have_root = false;
    bool reject_duplicates = true;
    Error error = Error::None;
    size_t text_size = 0;

    // The first value becomes the root; later ones are appended to the innermost open container.
    // Inside an object, key() has just pushed the matching key, which keeps keys and items
    // aligned.
    JsonValue* add(JsonValue::Kind kind) {
        if (open.empty()) {
            have_root = true;
            root.kind = kind;
            return &root;
        }
        JsonValue& parent = *open.back();
        parent.items.emplace_back();
        parent.items.back().kind = kind;
        return &parent.items.back();
    }
    bool scalar(JsonValue::Kind kind, std::string text = {}) {
        add(kind)->text = std::move(text);
        return true;
    }
    bool null() override { return scalar(JsonValue::Kind::Null); }
    bool boolean(bool v) override { return scalar(v ? JsonValue::Kind::True : JsonValue::Kind::False); }
    // The parser reports non-negative integers as unsigned, so a signed zero
    // is the text "-0".
    bool number_integer(number_integer_t v) override {
        return scalar(JsonValue::Kind::Number, v == 0 ? std::string("-0") : std::to_string(v));
    }
    bool number_unsigned(number_unsigned_t v) override { return scalar(JsonValue::Kind::Number, std::to_string(v)); }
    // A floating number keeps the parser's source text rather than the parsed double, so readers
    // can parse it at their own width and tell 2.0 from 2.
    bool number_float(number_float_t, const string_t& s) override { return scalar(JsonValue::Kind::Number, s); }
    bool string(string_t& s) override { return scalar(JsonValue::Kind::String, std::move(s)); }
    // Returning false aborts the parse; with no error recorded, parseJson reports SyntaxError.
    bool binary(binary_t&) override { return false; }
    bool enter(JsonValue::Kind kind) {
        // Once kMaxJsonDepth containers are open, the next start_object or start_array stops the
        // parse as SyntaxError.
        if (open.size() >= kMaxJsonDepth) {
            error = Error::SyntaxError;
            return false;
        }
        open.push_back(add(kind));
        return true;
    }
    bool start_object(std::size_t) override { return enter(JsonValue::Kind::Object); }
    bool start_array(std::size_t) override { return enter(JsonValue::Kind::Array); }
    bool key(string_t& k) override {
        open.back()->keys.push_back(std::move(k));
        return true;
    }
    bool end_object() override {
        // Duplicates are checked when the object closes, once all its keys are known; the first
        // object with a repeated key stops the parse.
        if (reject_duplicates && hasDuplicateKey(*open.back())) {
            error = Error::DuplicateField;
            return false;
        }
        open.pop_back();
        return true;
    }
    bool end_array() override {
        open.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        // A truncated text is told apart from bad text by a position past the end or by the
        // library's message wording, so it reports UnexpectedEndOfInput.
        const bool at_end = position > text_size || std::strstr(ex.what(), "unexpected end of input") != nullptr;
        error = at_end ? Error::UnexpectedEndOfInput : Error::SyntaxError;
        return false;
    }

    static bool hasDuplicateKey(const JsonValue& obj) {
        const auto& k = obj.keys;
        // Small objects use a pairwise scan. Larger ones sort views of the keys and look for equal
        // neighbours, O(n log n) instead of O(n²). The views point into keys, which does not
        // change during the check.
        if (k.size() <= 8) {
            for (size_t i = 0; i < k.size(); ++i)
                for (size_t j = i + 1; j < k.size(); ++j)
                    if (k[i] == k[j]) return true;
            return false;
        }
        std::vector<std::string_view> sorted(k.begin(), k.end());
        std::sort(sorted.begin(), sorted.end());
        return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    }
};

}  // namespace

size_t findNulByte(std::string_view text) { return text.find('\0'); }

Result<JsonValue> parseJson(std::string_view text, JsonParseOptions options) {
    // Any NUL byte fails at once as SyntaxError, before the library sees the text.
    if (findNulByte(text) != std::string_view::npos) return std::unexpected(Error::SyntaxError);
    TreeBuilder b;
    b.reject_duplicates = options.reject_duplicate_keys;
    b.text_size = text.size();
    const bool ok_parse = nlohmann::json::sax_parse(text.begin(), text.end(), &b);
    // A parse that stops without a recorded error, or that produced no value, falls back to
    // SyntaxError.
    if (!ok_parse || !b.have_root) return std::unexpected(b.error != Error::None ? b.error : Error::SyntaxError);
    return std::move(b.root);
}

// ---- Writing ------------------------------------------------------------------

void JsonWriter::separate() {
    // A value right after a key takes no comma. Otherwise a comma goes before every element of a
    // level except its first.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // At top level there is nothing to separate.
    if (levels_.empty()) return;
    if (!levels_.back().first) out += ',';
    levels_.back().first = false;
}

void JsonWriter::beginObject() {
    separate();
    out += '{';
    levels_.push_back({false, true});
}
void JsonWriter::endObject() {
    out += '}';
    levels_.pop_back();
}
void JsonWriter::beginArray() {
    separate();
    out += '[';
    levels_.push_back({true, true});
}
void JsonWriter::endArray() {
    out += ']';
    levels_.pop_back();
}
void JsonWriter::key(std::string_view k) {
    // key places its own comma and then sets after_key_, so the value that follows adds none.
    if (!levels_.back().first) out += ',';
    levels_.back().first = false;
    appendString(k);
    out += ':';
    after_key_ = true;
}
void JsonWriter::floatValue(float v) {
    separate();
    appendFloat(out, v);
}
void JsonWriter::integer(int64_t v) {
    separate();
    // 24 bytes hold any 64-bit integer in decimal: at most 20 digits plus a sign.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}
void JsonWriter::unsignedInteger(uint64_t v) {
    separate();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}
void JsonWriter::boolean(bool v) {
    separate();
    out += v ? "true" : "false";
}
void JsonWriter::null() {
    separate();
    out += "null";
}
// The text is appended unchanged after the separator; the caller supplies valid JSON.
void JsonWriter::raw(std::string_view json) {
    separate();
    out += json;
}

void JsonWriter::string(std::string_view bytes) {
    separate();
    appendString(bytes);
}

void JsonWriter::appendString(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(bytes.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(bytes.data() + run, bytes.size() - run);
    out += '"';
}

void JsonWriter::byteText(std::span<const uint8_t> bytes) {
    // Valid UTF-8 becomes a JSON string; anything else becomes an array of byte numbers, so
    // arbitrary bytes survive a write and read back through readByteText.
    if (isValidUtf8(bytes)) {
        string(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return;
    }
    beginArray();
    for (uint8_t b : bytes) unsignedInteger(b);
    endArray();
}

void JsonWriter::byteText(std::string_view bytes) {
    byteText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void appendFloat(std::string& out, float v) {
    // NaN and the infinities have no JSON number form, so they are written as quoted strings, with
    // the sign of the NaN kept.
    if (std::isnan(v)) {
        out += std::signbit(v) ? "\"-nan\"" : "\"nan\"";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "\"-inf\"" : "\"inf\"";
        return;
    }
    // The shortest round-trip digits of the widened value, placed by hand: the
    // library has no positional form that keeps only those digits.
    char sci[40];
    // Example: 1500.0f gives 1.5e+03, digits 15 and exponent 3, so point is 4 and nd is 2, giving
    // 1500. 0.1f widens to a double that prints as 1.0000000149011612e-01; point is 0, giving
    // 0.10000000149011612.
    auto r = std::to_chars(sci, sci + sizeof sci, static_cast<double>(v), std::chars_format::scientific);
    std::string_view s(sci, r.ptr);
    const size_t e_at = s.find('e');
    int exp10 = 0;
    // Integer from_chars takes no leading plus, so a '+' after the e is skipped before the
    // exponent is read.
    std::from_chars(s.data() + e_at + 1 + (s[e_at + 1] == '+'), s.data() + s.size(), exp10);
    std::string_view mant = s.substr(0, e_at);
    if (!mant.empty() && mant[0] == '-') {
        out += '-';
        mant.remove_prefix(1);
    }
    char digits[24];
    size_t nd = 0;
    for (char c : mant)
        if (c != '.') digits[nd++] = c;
    // Zero prints as 0e+00 and is written as 0; -0.0f has its minus written first and comes out as
    // -0.
    if (nd == 1 && digits[0] == '0') {
        out += '0';
        return;
    }
    // value = 0.d1d2... * 10^(exp10 + 1)
    const int point = exp10 + 1;
    // Example: 1.25e-03 has point -2, so two zeros follow the point: 0.00125.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out.append(digits, nd);
    } else if (static_cast<size_t>(point) >= nd) {
        out.append(digits, nd);
        out.append(static_cast<size_t>(point) - nd, '0');
    } else {
        // Example: 1.25e+00 has point 1, so the point falls inside the digits: 1.25.
        out.append(digits, static_cast<size_t>(point));
        out += '.';
        out.append(digits + point, nd - static_cast<size_t>(point));
    }
}

bool isValidUtf8(std::span<const uint8_t> b) {
    size_t i = 0;
    const size_t n = b.size();
    while (i < n) {
        const uint8_t c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // The lead byte sets the sequence length and its payload bits. Continuation bytes
        // (10xxxxxx) and bytes F8 to FF fail as leads.
        if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
        else return false;
        // A sequence cut off by the end of the buffer fails.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // kMin per length refuses overlong forms; for example, C0 80 decodes to 0 at length 2,
        // below 0x80. Code points past 10FFFF and the surrogates D800 to DFFF fail too.
        static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// ---- Value rules ------------------------------------------------------------------

namespace {

bool looksFractional(std::string_view t) {
    // "-0" counts as fractional: readWhole reads it through the floating path as 0, and
    // readEnumIndex refuses it.
    return t == "-0" || t.find_first_of(".eE") != std::string_view::npos;
}

// A decimal integer text: optional sign, digits with single or repeated
// underscores between them. Values beyond ±2^100 are reported as overflow
// through `huge`.
bool parseDecimal(std::string_view t, __int128& out, bool& huge) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    // After the sign, the text must begin and end with a digit: "1_000" reads as 1000, while "_1",
    // "1_" and "-" fail.
    if (i >= t.size() || t[i] == '_' || t.back() == '_') return false;
    __int128 v = 0;
    huge = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '_') continue;
        if (c < '0' || c > '9') return false;
        // Digits stop accumulating once v reaches 2^100, and huge records that more followed, so
        // any longer number reports Overflow without overflowing __int128.
        if (v < (static_cast<__int128>(1) << 100)) v = v * 10 + (c - '0');
        else huge = true;
    }
    out = neg ? -v : v;
    return true;
}

std::string_view withoutPlus(std::string_view t) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    return t;
}

Result<__int128> readWhole(const JsonValue& v, __int128 min, __int128 max) {
    if (!v.isScalarText()) return std::unexpected(Error::UnexpectedToken);
    const std::string_view t = v.text;
    // Example: "2.0" and "1e3" read as 2 and 1000, "2.5" fails with InvalidNumber, and text past
    // the double range fails with Overflow.
    if (looksFractional(t)) {
        // from_chars takes no leading '+', so it is removed before parsing.
        const std::string_view u = withoutPlus(t);
        double d = 0;
        auto r = std::from_chars(u.data(), u.data() + u.size(), d, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) return std::unexpected(Error::Overflow);
        if (r.ec != std::errc() || r.ptr != u.data() + u.size() || !std::isfinite(d))
            return std::unexpected(Error::InvalidCharacter);
        if (std::trunc(d) != d) return std::unexpected(Error::InvalidNumber);
        // The range test runs in double, before the value is converted back to an integer.
        if (d < static_cast<double>(min) || d > static_cast<double>(max)) return std::unexpected(Error::Overflow);
        return static_cast<__int128>(d);
    }
    __int128 x = 0;
    bool huge = false;
    if (!parseDecimal(t, x, huge)) return std::unexpected(Error::InvalidCharacter);
    if (huge || x < min || x > max) return std::unexpected(Error::Overflow);
    return x;
}

}  // namespace

Result<float> readFloat(const JsonValue& v) {
    if (!v.isScalarText()) return std::unexpected(Error::UnexpectedToken);
    std::string_view t = v.text;
    bool neg = false;
    // The sign is taken off and applied after parsing, so a second sign is refused and the
    // out-of-range path works on the magnitude only.
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) neg = t[0] == '-', t.remove_prefix(1);
    if (t.empty() || t[0] == '+' || t[0] == '-') return std::unexpected(Error::InvalidCharacter);
    float f = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), f, std::chars_format::general);
    if (r.ptr != t.data() + t.size()) return std::unexpected(Error::InvalidCharacter);
    if (r.ec == std::errc::result_out_of_range) {
        // Past the float range: the value rounds to infinity or to zero.
        double d = 0;
        auto rd = std::from_chars(t.data(), t.data() + t.size(), d, std::chars_format::general);
        if (rd.ec == std::errc::result_out_of_range) d = std::fabs(d) < 1 ? 0.0 : HUGE_VAL;
        f = static_cast<float>(d);
    } else if (r.ec != std::errc()) {
        return std::unexpected(Error::InvalidCharacter);
    }
    // Any NaN comes back as the plain quiet NaN, so a sign on the NaN text is not kept.
    if (std::isnan(f)) return std::numeric_limits<float>::quiet_NaN();
    return neg ? -f : f;
}

Result<int64_t> readInteger(const JsonValue& v, int64_t min, int64_t max) {
    auto r = readWhole(v, min, max);
    if (!r) return std::unexpected(r.error());
    return static_cast<int64_t>(*r);
}

Result<uint64_t> readUnsigned(const JsonValue& v, uint64_t max) {
    auto r = readWhole(v, 0, max);
    if (!r) return std::unexpected(r.error());
    return static_cast<uint64_t>(*r);
}

Result<bool> readBool(const JsonValue& v) {
    // Only the true and false literals are accepted; numbers and strings such as "true" fail.
    if (v.kind == JsonValue::Kind::True) return true;
    if (v.kind == JsonValue::Kind::False) return false;
    return std::unexpected(Error::UnexpectedToken);
}

// Example with count 3: "2" gives 2, while "3", "-1", "1.0" and "-0" give InvalidEnumTag.
Result<int32_t> readEnumIndex(std::string_view text, size_t count) {
    if (looksFractional(text)) return std::unexpected(Error::InvalidEnumTag);
    __int128 x = 0;
    bool huge = false;
    if (!parseDecimal(text, x, huge) || huge || x < 0 || x >= static_cast<__int128>(count))
        return std::unexpected(Error::InvalidEnumTag);
    return static_cast<int32_t>(x);
}

Result<int32_t> readEnum(const JsonValue& v, std::span<const char* const> names) {
    if (!v.isScalarText()) return std::unexpected(Error::UnexpectedToken);
    // Names are tried before the numeric index, so a name spelled in digits resolves to its
    // position in names.
    for (size_t i = 0; i < names.size(); ++i)
        if (v.text == names[i]) return static_cast<int32_t>(i);
    return readEnumIndex(v.text, names.size());
}

std::optional<std::string> wholeNumberText(const JsonValue& v) {
    // Only numbers whose text looks fractional are rewritten: "3.0" gives "3", "1e2" gives "100"
    // and "-0" gives "0", while "3" and "2.5" give nullopt.
    if (v.kind != JsonValue::Kind::Number || !looksFractional(v.text)) return std::nullopt;
    auto r = readWhole(v, INT64_MIN, INT64_MAX);
    if (!r) return std::nullopt;
    return std::to_string(static_cast<int64_t>(*r));
}

Result<std::string> readByteText(const JsonValue& v) {
    // A string is taken as its bytes. An array must hold numbers from 0 to 255, the form byteText
    // writes for invalid UTF-8; for example, [255, 0] gives two bytes.
    if (v.kind == JsonValue::Kind::String) return v.text;
    if (!v.isArray()) return std::unexpected(Error::UnexpectedToken);
    std::string bytes;
    bytes.reserve(v.items.size());
    for (const JsonValue& e : v.items) {
        auto b = readUnsigned(e, 255);
        if (!b) return std::unexpected(b.error());
        bytes.push_back(static_cast<char>(*b));
    }
    return bytes;
}

}  // namespace vt
