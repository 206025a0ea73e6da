#include <string>

#include "render/ui_draw.h"
#include "render_test_support.h"

namespace vt {
namespace {

using test::RenderFixture;

// The start of a text that fits a width: what every field that cuts its
// text shows, so it must never be wider than asked, whatever the bytes.
TEST_F(RenderFixture, FittingPrefixIsTheLongestStartThatFits) {
    const float w = measure("W", 10).width, e = measure("\xC3\xA9", 10).width;
    ASSERT_GT(w, 0.0f);
    ASSERT_GT(e, 0.0f);
    struct Case {
        const char* what;
        std::string text;
        float max_w;
        std::string fitted;
    };
    const Case cases[] = {
        {"all of it fits", "WWW", 3 * w, "WWW"},
        {"cut at the last whole letter", "WWW", 3 * w - 0.5f, "WW"},
        {"nothing fits", "WWW", w - 0.5f, ""},
        {"empty", "", 0, ""},
        {"a two-byte character is not cut in two", "W\xC3\xA9W", w + e - 0.5f, "W"},
        {"a two-byte character that fits is kept", "W\xC3\xA9W", w + e, "W\xC3\xA9"},
        // The lead byte E2 is read with the two bytes after it, whatever they
        // are, as one narrow character; the start E2 "A" alone would be a
        // replacement mark and an A, 17 px.
        {"not UTF-8", "\xE2" "A" "\xC3\x80\x80\x80\x80" "WWWW", 7, "\xE2" "A" "\xC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string_view got = fittingPrefix(c.text, 10, c.max_w);
        EXPECT_EQ(got, c.fitted);
        EXPECT_LE(measure(got, 10).width, c.max_w);
    }
}

}  // namespace
}  // namespace vt
