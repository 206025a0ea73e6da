/*
 * Shared start and end of the Spectrum and Spectrogram views. beginSpectrumView either draws a
 * centred message and returns nothing, or turns on the GL scissor test around the content and
 * draws the header and Freeze button. endSignalViewClip belongs only after a returned value,
 * because only that path enables the scissor test.
 */
#include "inspector/spectrum_views.h"

#include "inspector/signal_analysis.h"
#include "inspector/signal_view_header.h"
#include "render/flush.h"
#include "render/gl_api.h"
#include "render/ui_draw.h"
#include "render/widgets.h"

namespace vt {

void clipSignalView(float x, float y, float w, float h) {
    // Flushing first keeps anything queued so far under the clip it was queued with, rather than
    // the new rectangle.
    flushFrame();
    gl_api.scissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h));
}

std::optional<float> beginSpectrumView(const EditorState& e, const ContentRect& c, const SignalSelection& s,
                                       bool& frozen, std::string_view none, std::string_view unavailable) {
    if (!s.valid || !hasSpectrum(s.kind)) {
        uiTextCentred(s.valid ? unavailable : none, 12, c.x, c.y, c.w, c.h, palette::kText, kWidgetLayer);
        return std::nullopt;
    }
    flushFrame();
    gl_api.enable(GL_SCISSOR_TEST);
    clipSignalView(c.x, c.y, c.w, c.h);
    drawSignalViewHeader(e, c, s);
    const float x = c.x + c.w - 6 - 40;
    if (smallButton(frozen ? "Play" : "Freeze", x, c.y + c.h - 22, 40, frozen)) frozen = !frozen;
    return x;
}

void endSignalViewClip() {
    flushFrame();
    gl_api.disable(GL_SCISSOR_TEST);
}

}  // namespace vt
