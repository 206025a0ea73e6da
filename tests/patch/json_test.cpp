/*
 * Tests the JSON layer that patch data is stored in. Floats are written with appendFloat and read
 * back through parseJson and readFloat, and the test checks both the exact text and the exact
 * bits. Other tests cover parser failures, which come back as typed Error values on the unexpected
 * side of the Result. They also cover NUL bytes, the nesting limit, numbers that keep their source
 * text, and JsonWriter::byteText. The last test covers the value readers readInteger, readEnum,
 * readFloat and readByteText. Writer output is fed back through the parser, so a change to either
 * side must keep the two forms in agreement.
 */
#include "patch/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

namespace vt {
namespace {

// Starts from an empty string, so the result is exactly the text that appendFloat adds.
std::string floatText(float v) {
    std::string s;
    appendFloat(s, v);
    return s;
}

// Each expected text has enough digits for the exact float to read back, and uses no exponent:
// 1e30f comes out as a 31-digit integer. Non-finite values are written as quoted strings because
// JSON numbers cannot hold them. The sign is kept on -0 and on a negative NaN.
TEST(JsonFloat, WrittenWithShortestDigitsInPositionalForm) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {
        {0.1f, "0.10000000149011612"},
        {1e-7f, "0.00000010000000116860974"},
        {120.0f, "120"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {0.5f, "0.5"},
        {2.0f, "2"},
        {0.707f, "0.7070000171661377"},
        {0.001f, "0.0010000000474974513"},
        {1e30f, "1000000015047466200000000000000"},
        {std::numeric_limits<float>::quiet_NaN(), "\"nan\""},
        {-std::numeric_limits<float>::quiet_NaN(), "\"-nan\""},
        {std::numeric_limits<float>::infinity(), "\"inf\""},
        {-std::numeric_limits<float>::infinity(), "\"-inf\""},
    };
    for (const Case& c : cases) EXPECT_EQ(floatText(c.v), c.text) << c.text;
}

// When a step fails, the EXPECT records the failure and 0 is returned, so a calling loop goes on
// to its next value.
float readBack(const std::string& text) {
    auto v = parseJson(text);
    EXPECT_TRUE(v.has_value()) << text;
    auto f = readFloat(*v);
    EXPECT_TRUE(f.has_value()) << text;
    return f.value_or(0);
}

// The fixed seed makes the 200000 bit patterns the same on every run; they reach subnormals, NaNs
// and both signs. A NaN is only checked to stay NaN, since its text form keeps no more than the
// sign. ASSERT stops at the first bit mismatch, so one bad case gives one failure rather than a
// flood.
TEST(JsonFloat, RandomBitPatternsReadBackBitExact) {
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const float v = std::bit_cast<float>(static_cast<uint32_t>(rng()));
        const float back = readBack(floatText(v));
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(back));
            continue;
        }
        ASSERT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(v)) << floatText(v);
    }
    // The extremes are checked on their own because random patterns may never hit them.
    for (float v : {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::min(), -std::numeric_limits<float>::max()})
        EXPECT_EQ(std::bit_cast<uint32_t>(readBack(floatText(v))), std::bit_cast<uint32_t>(v));
}

// A duplicate key fails even when it is nested deep in an array. Text cut short fails with
// UnexpectedEndOfInput, and so does empty text. Anything left over after a complete value is a
// SyntaxError.
TEST(JsonParse, ErrorsAreTyped) {
    struct Case {
        const char* text;
        Error error;
    } cases[] = {
        {"{\"a\":1,\"a\":2}", Error::DuplicateField},
        {"[{\"x\":{\"k\":1,\"k\":1}}]", Error::DuplicateField},
        {"{\"a\":tru", Error::UnexpectedEndOfInput},
        {"[1,", Error::UnexpectedEndOfInput},
        {"[1 2]", Error::SyntaxError},
        {"{} x", Error::SyntaxError},
        {"", Error::UnexpectedEndOfInput},
    };
    for (const Case& c : cases) {
        auto v = parseJson(c.text);
        ASSERT_FALSE(v.has_value()) << c.text;
        EXPECT_EQ(v.error(), c.error) << c.text << " gave " << errorName(v.error());
    }
}

// The JSON library stops at a NUL byte as at the end of the text, which would
// let whatever follows one go unread. A NUL can only be valid escaped, inside
// a string.
TEST(JsonParse, ANulByteIsASyntaxError) {
    using namespace std::string_literals;
    // The NUL comes after a complete value, stands alone, sits inside an array, or appears raw
    // inside a string.
    const std::string cases[] = {
        "123\0"s,  // JSONTestSuite's n_multidigit_number_then_00
        "{\"a\":[1,2]}\0{\"broken"s,
        "\0"s,
        "[1,\0 2]"s,
        "{\"a\":\"x\0y\"}"s,  // raw, inside a string
    };
    for (const std::string& text : cases) {
        auto v = parseJson(text);
        ASSERT_FALSE(v.has_value()) << testing::PrintToString(text);
        EXPECT_EQ(v.error(), Error::SyntaxError) << testing::PrintToString(text) << " gave " << errorName(v.error());
    }
    // The escaped form is accepted and kept as a real zero byte. The s literal makes that byte
    // part of the compared string.
    auto escaped = parseJson("{\"a\":\"x\\u0000y\"}");
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(escaped->member("a")->text, "x\0y"s);
}

// A million levels must fail with a SyntaxError rather than exhaust the stack. Exactly
// kMaxJsonDepth levels still parse, so the limit is inclusive.
TEST(JsonParse, NestingBeyondTheLimitFailsWithoutOverflowingTheStack) {
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    auto v = parseJson(deep);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error(), Error::SyntaxError);
    const std::string fits = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(parseJson(fits).has_value());
}

// The source text of each number is kept as written, so later readers still see "-0", "2.0", and
// 2^64, which fits no 64-bit integer.
TEST(JsonParse, NumbersKeepTheirText) {
    auto v = parseJson("[-0,0,2.0,1e10,18446744073709551616]");
    ASSERT_TRUE(v.has_value());
    std::vector<std::string> texts;
    for (const JsonValue& e : v->items) texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"-0", "0", "2.0", "1e10", "18446744073709551616"}));
}

// Bytes that are valid UTF-8 are written as a string, with control bytes escaped and multibyte
// characters and '/' left raw. Any other bytes, including overlong and surrogate encodings, are
// written as an array of byte values. readByteText must give back the original bytes, and
// value_or("?") turns a failed read into a mismatch.
TEST(JsonWriter, ByteTextsAreStringsWhenValidUtf8ElseArrays) {
    struct Case {
        std::string bytes;
        const char* written;
    } cases[] = {
        {"Cutoff", "\"Cutoff\""},
        {std::string("\x03\x05", 2), "\"\\u0003\\u0005\""},
        {"a\"b\\c\n\t\b\f\r", "\"a\\\"b\\\\c\\n\\t\\b\\f\\r\""},
        {std::string("ab\0", 3), "\"ab\\u0000\""},
        {"\xC3\xA9/", "\"\xC3\xA9/\""},
        {"\xFF\x41", "[255,65]"},
        {"\xC0\x80", "[192,128]"},        // overlong
        {"\xED\xA0\x80", "[237,160,128]"},  // surrogate
        {"", "\"\""},
    };
    for (const Case& c : cases) {
        JsonWriter w;
        w.byteText(c.bytes);
        EXPECT_EQ(w.out, c.written);
        auto back = parseJson(w.out);
        ASSERT_TRUE(back.has_value()) << w.out;
        EXPECT_EQ(readByteText(*back).value_or("?"), c.bytes);
    }
}

// readInteger accepts a number or a quoted number, an integral decimal such as 3.0, and '_'
// between digits. The range [min, max] is inclusive. A value outside it gives Overflow and a
// fraction gives InvalidNumber. Text that is not a number gives InvalidCharacter, and any other
// JSON kind gives UnexpectedToken.
TEST(JsonValueRules, IntegersEnumerationsAndFloats) {
    auto val = [](const char* json) { return parseJson(json).value(); };
    struct IntCase {
        const char* json;
        int64_t min, max;
        Result<int64_t> want;
    } ints[] = {
        {"3", INT32_MIN, INT32_MAX, 3},
        {"\"3\"", INT32_MIN, INT32_MAX, 3},
        {"3.0", INT32_MIN, INT32_MAX, 3},
        {"\"3.0\"", INT32_MIN, INT32_MAX, 3},
        {"\"1_000\"", INT32_MIN, INT32_MAX, 1000},
        {"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN},
        {"3.5", INT32_MIN, INT32_MAX, std::unexpected(Error::InvalidNumber)},
        {"2147483648", INT32_MIN, INT32_MAX, std::unexpected(Error::Overflow)},
        {"1e10", INT32_MIN, INT32_MAX, std::unexpected(Error::Overflow)},
        {"-1", 0, 255, std::unexpected(Error::Overflow)},
        {"\"_1\"", INT32_MIN, INT32_MAX, std::unexpected(Error::InvalidCharacter)},
        {"\"abc\"", INT32_MIN, INT32_MAX, std::unexpected(Error::InvalidCharacter)},
        {"true", INT32_MIN, INT32_MAX, std::unexpected(Error::UnexpectedToken)},
        {"null", INT32_MIN, INT32_MAX, std::unexpected(Error::UnexpectedToken)},
    };
    for (const IntCase& c : ints) EXPECT_EQ(readInteger(val(c.json), c.min, c.max), c.want) << c.json;

    // readEnum accepts an exact, case-sensitive name or an index into names. A quoted index
    // rejects "1.0" and "-0", although readInteger takes "3.0". "1_0" is 10, which is in range for
    // the 17 chord names but not for the 4 loop modes.
    static constexpr const char* kLoopMode[] = {"Off", "Forward", "Reverse", "PingPong"};
    static constexpr const char* kChordType[] = {"Maj", "Min", "Dim", "Aug", "Maj7", "Min7", "Dom7", "MinMaj7", "Dim7",
                                                 "HalfDim7", "Sus2", "Sus4", "Maj6", "Min6", "Add9", "Maj9", "Min9"};
    struct EnumCase {
        const char* json;
        std::span<const char* const> names;
        Result<int32_t> want;
    } enums[] = {
        {"\"PingPong\"", kLoopMode, 3},
        {"3", kLoopMode, 3},
        {"\"3\"", kLoopMode, 3},
        {"4", kLoopMode, std::unexpected(Error::InvalidEnumTag)},
        {"\"pingpong\"", kLoopMode, std::unexpected(Error::InvalidEnumTag)},
        {"\"1.0\"", kLoopMode, std::unexpected(Error::InvalidEnumTag)},
        {"\"-0\"", kLoopMode, std::unexpected(Error::InvalidEnumTag)},
        {"\"1_0\"", kChordType, 10},
        {"\"1_0\"", kLoopMode, std::unexpected(Error::InvalidEnumTag)},
        {"true", kLoopMode, std::unexpected(Error::UnexpectedToken)},
    };
    for (const EnumCase& c : enums) EXPECT_EQ(readEnum(val(c.json), c.names), c.want) << c.json;

    // Quoted numbers and several spellings of the non-finite names are accepted, with a sign where
    // one is given.
    EXPECT_EQ(readFloat(val("\"0.25\"")), 0.25f);
    EXPECT_TRUE(std::isnan(readFloat(val("\"NaN\"")).value()));
    EXPECT_EQ(readFloat(val("\"-inf\"")), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(readFloat(val("\"+Infinity\"")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(readFloat(val("\"abc\"")), std::unexpected(Error::InvalidCharacter));
    EXPECT_EQ(readFloat(val("null")), std::unexpected(Error::UnexpectedToken));
    // Each element of a byte array must fit 0 to 255.
    EXPECT_EQ(readByteText(val("[300]")), std::unexpected(Error::Overflow));
}

}  // namespace
}  // namespace vt
