/*
 * Drives the envelope editor through an Envelope holder whose EnvelopeView points at seven
 * ModParams and a playhead. It checks the stage layout, the drawn handles, labels and playhead
 * line, which target a press grabs, how drags rewrite times, levels and curves, and how the ADSR2,
 * AD2 and AR panels wire the view to their state. Positions are worked out in cells and multiplied
 * by 10 for the pointer, and y grows toward higher levels, so the peak sits at r.y + r.h. A press
 * goes through pointer() then handle(), and later held or released pointer() calls continue or end
 * that grab; resetDrawList() comes before each draw whose commands are counted.
 */
#include <cmath>
#include <vector>

#include "nodes/common/view_records.h"
#include "nodes/control/envelopes.h"
#include "panels/envelope_editor.h"
#include "view_test_support.h"

namespace vt {
namespace {

using test::pushedOfKind;
using EnvelopeTest = test::ViewFixture;

// The seven parameters of an envelope node, with the editor's record over them.
struct Envelope {
    // ModParam::make takes value, range and default in that order. Times span 0..10, which is why
    // the far drag stops attack at 10, and the constructor overwrites the attack, decay and
    // release values.
    ModParam attack = ModParam::make(0.5f, 0, 10, 0.5f);
    ModParam decay = ModParam::make(1, 0, 10, 1);
    // Sustain spans 0..1; the sustain-point drag takes it from 0.5 to 0.7.
    ModParam sustain = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam release = ModParam::make(2, 0, 10, 2);
    // Curves span -1..1, which is why the decay-curve drag stops at -1.
    ModParam attack_curve = ModParam::make(0, -1, 1, 0);
    ModParam decay_curve = ModParam::make(0, -1, 1, 0);
    ModParam release_curve = ModParam::make(0, -1, 1, 0);
    // -1 is the value for which the playhead test expects no line.
    float playhead = -1;
    // view stores addresses of this object's members, so an Envelope must stay where it was built:
    // a copy's view would still point into the original.
    EnvelopeView view;
    explicit Envelope(EnvelopeView::Shape shape, float a = 1, float d = 1, float r = 2) {
        attack.value = a;
        decay.value = d;
        release.value = r;
        view = EnvelopeView{&attack, &decay, &sustain, &release, &attack_curve, &decay_curve, &release_curve,
                            &playhead};
        // Set after the assignment above, which replaces the whole view.
        view.shape = shape;
    }
    // The widget keeps &view, so it is only usable while this Envelope lives.
    Widget widget() { return test::viewWidget(WidgetKind::EnvelopeEditor, ValueTag::EnvelopeData, &view); }
};

TEST(EnvelopeLayout, StagesShareTheWidthByTheirTimes) {
    struct Case {
        EnvelopeView::Shape shape;
        float a, d, r;
        float q, b, c, e;
    };
    // Rows follow 0.88 of the width shared by the stage times, plus a 0.12 hold. ADSR 1/1/2 sums
    // to 4, giving 0.88*1/4 = 0.22, 0.88*2/4 = 0.44 and 0.44 + 0.12 = 0.56, and all-zero times
    // share equally (0.88/3 = 0.2933). AD spreads attack and decay over the full width and ignores
    // release (0.5 of 2 is 0.25). AR ignores decay, so attack gets 0.44 both for 1 against 1 and
    // for 0 against 0.
    const Case cases[] = {
        {EnvelopeView::ADSR, 1, 1, 2, 0.22f, 0.44f, 0.56f, 0.5f},
        {EnvelopeView::ADSR, 0, 0, 0, 0.29333332f, 0.58666664f, 0.70666665f, 0.5f},
        {EnvelopeView::AD, 0.5f, 1.5f, 7, 0.25f, 1, 1, 0},
        {EnvelopeView::AD, 0, 0, 0, 0.5f, 1, 1, 0},
        {EnvelopeView::AR, 1, 9, 1, 0.44f, 0.44f, 0.56f, 1},
        {EnvelopeView::AR, 0, 0, 0, 0.44f, 0.44f, 0.56f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.shape) << ": " << c.a << "/" << c.d << "/" << c.r);
        Envelope env(c.shape, c.a, c.d, c.r);
        // Only the view is passed; no widget or draw list is involved.
        const EnvelopeLayout l = envelopeLayout(env.view);
        EXPECT_FLOAT_EQ(l.q, c.q);
        EXPECT_FLOAT_EQ(l.b, c.b);
        EXPECT_FLOAT_EQ(l.c, c.c);
        EXPECT_FLOAT_EQ(l.e, c.e);
    }
}

TEST_F(EnvelopeTest, HandlesSitAtTheStageBoundariesOfThePlot) {
    Envelope env(EnvelopeView::ADSR);
    Widget w = env.widget();
    // Handle and playhead x positions below are expected at 16 + u * 118 for a layout fraction u.
    const CellRect r{1, 1, 13, 6.5f};  // plot: x 16 .. 136, y 16 .. 69
    draw(w, r);
    std::vector<float> xs;
    // Only circle outlines on layer 70 count as handles here.
    for (const DrawCommand& c : pushedOfKind(DrawKind::CircleOutline))
        if (c.layer == 70) xs.push_back(test::canvasX(c.circle_outline.cx));
    ASSERT_EQ(xs.size(), 3u);
    // ADSR 1/1/2 puts the three handles at 0.22, 0.44 and the right end.
    EXPECT_NEAR(xs[0], 16 + 0.22f * 118, 1e-3);
    EXPECT_NEAR(xs[1], 16 + 0.44f * 118, 1e-3);
    EXPECT_NEAR(xs[2], 16 + 118, 1e-3);
    // One letter per stage, in stage order.
    EXPECT_EQ(test::pushedTexts(), (std::vector<std::string>{"A", "D", "S", "R"}));
    EXPECT_EQ(pushedOfKind(DrawKind::FilledCircle).size(), 3u);

    // AD and AR have a peak and an end handle only.
    for (EnvelopeView::Shape s : {EnvelopeView::AD, EnvelopeView::AR}) {
        env.view.shape = s;
        // Cleared so the count covers only this shape's draw.
        resetDrawList();
        draw(w, r);
        EXPECT_EQ(pushedOfKind(DrawKind::CircleOutline).size(), 2u);
    }
}

TEST_F(EnvelopeTest, ThePlayheadFollowsTheStageThePlayerIsIn) {
    Envelope env(EnvelopeView::ADSR);
    Widget w = env.widget();
    const CellRect r{1, 1, 13, 6.5f};
    struct Case {
        float playhead;
        bool drawn;
        float u;
    };
    // Each drawn case lands halfway along one segment of the 1/1/2 layout: 0.11 is half of 0.22,
    // 0.5 the middle of the 0.44..0.56 hold and 0.78 the middle of 0.56..1.
    const Case cases[] = {{-1, false, 0}, {0.5f, true, 0.11f}, {2.5f, true, 0.5f}, {3.5f, true, 0.78f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        env.playhead = c.playhead;
        resetDrawList();
        draw(w, r);
        std::vector<DrawCommand> heads;
        for (const DrawCommand& d : pushedOfKind(DrawKind::Line))
            if (d.color[3] == 80) heads.push_back(d);
        ASSERT_EQ(heads.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_NEAR(test::canvasX(heads[0].line.x1), 16 + c.u * 118, 1e-3);
        }
    }
}

// A press at (dx, dy) cells from the peak handle of an ADSR 1/1/2 editor.
uint8_t grabbedFrom(test::ViewFixture& f, Envelope& env, Widget& w, const CellRect& r, float dx, float dy) {
    // Cleared first so the returned target comes from this press only.
    env.view.grab_target = EnvelopeView::None;
    // 0.22 of the width and r.y + r.h place the point on the peak handle of ADSR 1/1/2, and dx and
    // dy offset from there.
    const float px = r.x + 0.22f * r.w + dx, py = r.y + r.h + dy;
    // Cells times 10 give the canvas units the pointer takes.
    f.pointer(px * 10, py * 10, true);
    f.handle(w, r);
    return env.view.grab_target;
}

TEST_F(EnvelopeTest, APressNearAHandleGrabsIt) {
    const CellRect r{1, 1, 13, 6.5f};
    struct Case {
        float dx, dy;
        uint8_t target;
    };
    // The reach lies between 1.4 and 1.6 cells: 1.6 to the left misses the handle and grabs the
    // attack curve under the pointer. The other rows aim at the sustain point (0.44, half height)
    // and the end (x 1, level 0). The last two aim one cell above the zero level, inside the decay
    // and release segments.
    const Case cases[] = {
        {-1.4f, 0, EnvelopeView::Peak},
        {-1.6f, 0, EnvelopeView::AttackCurve},  // out of reach: the curve under the pointer
        {0, -1.4f, EnvelopeView::Peak},
        {0.44f * 13 - 0.22f * 13, -0.5f * 6.5f, EnvelopeView::SustainPoint},
        {0.78f * 13, -6.5f, EnvelopeView::End},
        {0.11f * 13, -5.5f, EnvelopeView::DecayCurve},
        {0.53f * 13, -5.5f, EnvelopeView::ReleaseCurve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        Envelope env(EnvelopeView::ADSR);
        Widget w = env.widget();
        EXPECT_EQ(grabbedFrom(*this, env, w, r, c.dx, c.dy), c.target);
        // A grab takes the click so no other widget sees it and makes the editor active; the reset
        // keeps the next case from inheriting it.
        EXPECT_FALSE(ui_input.click);
        EXPECT_TRUE(ctx.active_widget);
        ctx.active_widget.reset();
    }
}

TEST_F(EnvelopeTest, APressOnAnArHoldAwayFromTheHandlesIsLeftForOthers) {
    // AR with attack 1 and release 1 leaves the hold between the peak at 0.44 and the release
    // start at 0.56.
    Envelope env(EnvelopeView::AR, 1, 0, 1);  // peak 0.44, release from 0.56
    Widget w = env.widget();
    const CellRect r{0, 0, 20, 10};
    // Half the width and 40% of the height lie over the hold but away from both handles, so
    // nothing is grabbed and the click stays set for other widgets.
    pointer(0.5f * 200, 0.4f * 100, true);
    handle(w, r);
    EXPECT_EQ(env.view.grab_target, EnvelopeView::None);
    EXPECT_TRUE(ui_input.click);
    EXPECT_FALSE(ctx.active_widget);
}

TEST_F(EnvelopeTest, DragsChangeTimesLevelsAndCurves) {
    const CellRect r{1, 1, 13, 6.5f};
    {
        Envelope env(EnvelopeView::ADSR);
        // With attack 0.5 the times sum to 3.5, so the peak sits at 0.88 * 0.5 / 3.5 of the width,
        // and py 7.5 is r.y + r.h.
        env.attack.value = 0.5f;  // peak at 0.88 * 0.5 / 3.5
        Widget w = env.widget();
        const float px = 1 + 0.88f * 0.5f / 3.5f * 13, py = 7.5f;
        pointer(px * 10, py * 10, true);
        handle(w, r);
        ASSERT_EQ(env.view.grab_target, EnvelopeView::Peak);
        // Six cells right raise attack from 0.5 to 2.5; the held frame also clears left_down so
        // the press reaches nothing else.
        pointer((px + 6) * 10, py * 10, false, true);
        handle(w, r);
        EXPECT_FLOAT_EQ(env.attack.value, 2.5f);
        EXPECT_FALSE(ui_input.left_down);
        pointer((px + 100) * 10, py * 10, false, true);  // held to the parameter's range
        handle(w, r);
        EXPECT_FLOAT_EQ(env.attack.value, 10);
        // The release frame ends the grab and frees the active widget.
        pointer(0, 0, false, false, true);
        handle(w, r);
        EXPECT_EQ(env.view.grab_target, EnvelopeView::None);
        EXPECT_FALSE(ctx.active_widget);
    }
    {
        // Three cells up over the decay bends its curve from 0 to -1, and no further.
        Envelope env(EnvelopeView::ADSR);
        Widget w = env.widget();
        // x 0.3 lies inside the 0.22..0.44 decay segment, and py 3 is two cells above the bottom
        // of the plot, away from every handle.
        const float px = 1 + 0.3f * 13, py = 3;
        pointer(px * 10, py * 10, true);
        handle(w, r);
        ASSERT_EQ(env.view.grab_target, EnvelopeView::DecayCurve);
        pointer(px * 10, (py + 3) * 10, false, true);
        handle(w, r);
        EXPECT_FLOAT_EQ(env.decay_curve.value, -1);
        pointer(px * 10, (py + 6) * 10, false, true);
        handle(w, r);
        EXPECT_FLOAT_EQ(env.decay_curve.value, -1);
    }
    {
        // The sustain point: across changes the decay, up the sustain level.
        Envelope env(EnvelopeView::ADSR);
        Widget w = env.widget();
        // The sustain point sits at x 0.44 and at half the height for sustain 0.5.
        const float px = 1 + 0.44f * 13, py = 1 + 0.5f * 6.5f;
        pointer(px * 10, py * 10, true);
        handle(w, r);
        ASSERT_EQ(env.view.grab_target, EnvelopeView::SustainPoint);
        // Three cells right take decay from 1 to 2, and one cell up takes sustain from 0.5 to 0.7.
        pointer((px + 3) * 10, (py + 1) * 10, false, true);
        handle(w, r);
        EXPECT_FLOAT_EQ(env.decay.value, 2);
        EXPECT_FLOAT_EQ(env.sustain.value, 0.7f);
    }
    {
        // An AD's end handle changes its decay.
        Envelope env(EnvelopeView::AD, 0.5f, 1.5f, 7);
        Widget w = env.widget();
        // Canvas (140, 10) is cell (14, 1): the right end of the plot at level 0, where an AD's
        // end handle lies.
        pointer(140, 10, true);
        handle(w, r);
        ASSERT_EQ(env.view.grab_target, EnvelopeView::End);
        pointer(170, 10, false, true);
        handle(w, r);
        // Three cells right add one second to decay, while release, which AD ignores, keeps 7.
        EXPECT_FLOAT_EQ(env.decay.value, 2.5f);
        EXPECT_FLOAT_EQ(env.release.value, 7);
    }
}

TEST_F(EnvelopeTest, EnvelopePanelsPointTheEditorAtTheirParameters) {
    {
        test::PanelOf p(NodeType::ADSR2);
        const Widget* w = p.widget(WidgetKind::EnvelopeEditor);
        ASSERT_NE(w, nullptr);
        auto& s = p.state<ADSR2::State>();
        // The panel's editor widget points at the state's own view, and that view points at the
        // state's parameters.
        EXPECT_EQ(w->value.ptr, &s.envelope_view);
        EXPECT_EQ(s.envelope_view.attack, &s.attack_time);
        EXPECT_EQ(s.envelope_view.release_curve, &s.release_curve);
        EXPECT_EQ(s.envelope_view.playhead, &s.playhead);
        EXPECT_EQ(s.envelope_view.shape, EnvelopeView::ADSR);
        // 13 cells wide, the width the other tests give their rect.
        EXPECT_EQ(w->rect.w, 13);
    }
    {
        test::PanelOf p(NodeType::AD2);
        auto& s = p.state<AD2::State>();
        EXPECT_EQ(s.envelope_view.shape, EnvelopeView::AD);
        // The stage each shape lacks points at a fixed parameter held in the node state.
        EXPECT_EQ(s.envelope_view.release, &s.fixed_release_time);
    }
    {
        test::PanelOf p(NodeType::AR);
        auto& s = p.state<AR::State>();
        EXPECT_EQ(s.envelope_view.shape, EnvelopeView::AR);
        EXPECT_EQ(s.envelope_view.decay, &s.fixed_decay_time);
        EXPECT_EQ(s.envelope_view.sustain, &s.fixed_sustain);
    }
}

}  // namespace
}  // namespace vt
