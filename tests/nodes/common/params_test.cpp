/*
 * Tests how ModParam and IntModParam read their modulation inputs. ParamsTest gives one hand-made
 * node a Control input 0 and an Integer input 1. modulate and modulateInt connect a fresh buffer
 * holding a given value, and bindModInput must run afterwards for the parameter to pick it up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "engine/test_support.h"
#include "nodes/common/params.h"

namespace vt {
namespace {

// One node with a single Control modulation input (and an Integer one) that
// the test drives by hand.
class ParamsTest : public ::testing::Test {
protected:
    test::GraphFixture f{64};
    Port inputs[2] = {Port{0, 0, PortKind::Control, 0, 0}, Port{0, 0, PortKind::Integer, 0, 0}};
    Node node{};

    void SetUp() override {
        node.inputs = inputs;
        node.pool = &f.g().pool;
    }
    void modulate(float m) {
        inputs[0].buffer = *allocPortBuffer(f.g().pool, PortKind::Control);
        inputs[0].connection_count = 1;
        for (size_t i = 0; i < block_size; ++i) f.g().pool.control(inputs[0].buffer)[i] = m;
    }
    void modulateInt(int16_t m) {
        inputs[1].buffer = *allocPortBuffer(f.g().pool, PortKind::Integer);
        inputs[1].connection_count = 1;
        f.g().pool.integer(inputs[1].buffer)[0] = m;
    }
};

TEST_F(ParamsTest, ModulationMovesTheKnobInTravelSpace) {
    struct Case {
        float value, min, max, skew, mod, want;
    };
    // Modulation adds to the knob's position in its travel, where ±1 spans the whole range, then
    // clamps. For example, value 20 in 20..20000 at skew 1 with mod 0.5 lands at 20 + 0.5 × 19980
    // = 10010.
    const Case cases[] = {
        {0, 0, 1, 1, +1, 1},           // +1 at min gives max
        {1, 0, 1, 1, -1, 0},           // -1 at max gives min
        {0.5f, 0, 1, 1, 5, 1},         // saturates
        {20, 20, 20000, 1, 0.5f, 10010},
        {1000, 20, 20000, 4, 0, 1000}, // skewed, unmodulated: the value itself
    };
    for (const Case& c : cases) {
        // withMod(0) links the parameter to input 0; without it the input is ignored, as the next
        // test shows.
        ModParam p = ModParam::make(c.value, c.min, c.max, c.value, c.skew).withMod(0);
        modulate(c.mod);
        bindModInput(p, node);
        EXPECT_NEAR(effectiveValue(p, 0), c.want, std::abs(c.want) * 1e-4f) << c.value << " " << c.mod;
        EXPECT_NEAR(p.last_effective, c.want, std::abs(c.want) * 1e-4f);
        float block[64];
        effectiveValues(p, block, block_size);
        EXPECT_NEAR(block[63], c.want, std::abs(c.want) * 1e-4f);
    }
}

TEST_F(ParamsTest, UnlinkedOrDisconnectedInputsAreIgnored) {
    modulate(1);
    ModParam unlinked = ModParam::make(0.25f, 0, 1, 0);
    bindModInput(unlinked, node);
    EXPECT_EQ(effectiveValue(unlinked, 0), 0.25f);

    ModParam linked = ModParam::make(0.25f, 0, 1, 0).withMod(0);
    bindModInput(linked, node);
    EXPECT_EQ(effectiveValue(linked, 0), 1.0f);
    // With no connection left, rebinding drops the input: the knob's own value comes back and
    // last_effective reads NaN.
    inputs[0].connection_count = 0;
    bindModInput(linked, node);
    EXPECT_EQ(effectiveValue(linked, 0), 0.25f);
    EXPECT_TRUE(std::isnan(linked.last_effective));
}

TEST_F(ParamsTest, IntegerParamsClampToTheirRange) {
    IntModParam p = IntModParam::make(8, 2, 64, 8).withMod(1);
    // Integer modulation adds straight to the value: 8 + 3 = 11, while 8 + 100 clamps to 64 and 8
    // − 100 clamps to 2.
    for (auto [m, want] : {std::pair{100, 64}, std::pair{-100, 2}, std::pair{3, 11}}) {
        modulateInt(static_cast<int16_t>(m));
        bindModInput(p, node);
        EXPECT_EQ(effectiveValue(p), want);
    }
    // A value at the edge of int32 plus its modulation still clamps.
    for (auto [value, m, want] : {std::tuple{INT32_MAX, 1, 64}, std::tuple{INT32_MIN, -1, 2}}) {
        p.value = value;
        modulateInt(static_cast<int16_t>(m));
        bindModInput(p, node);
        EXPECT_EQ(effectiveValue(p), want) << value;
    }
}

}  // namespace
}  // namespace vt
