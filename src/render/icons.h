#pragma once
#include <cstdint>
#include <string_view>

namespace vt {

// An icon glyph: its codepoint and the same codepoint as zero-terminated
// UTF-8, ready for the text functions.
struct Icon {
    uint32_t codepoint;
    char text[5];
    uint8_t length;
    constexpr std::string_view utf8() const { return {text, length}; }
};

constexpr Icon makeIcon(uint32_t cp) {
    Icon icon{cp, {}, 0};
    if (cp < 0x80) {
        icon.text[0] = static_cast<char>(cp);
        icon.length = 1;
    } else if (cp < 0x800) {
        icon.text[0] = static_cast<char>(0xC0 | (cp >> 6));
        icon.text[1] = static_cast<char>(0x80 | (cp & 0x3F));
        icon.length = 2;
    } else if (cp < 0x10000) {
        icon.text[0] = static_cast<char>(0xE0 | (cp >> 12));
        icon.text[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        icon.text[2] = static_cast<char>(0x80 | (cp & 0x3F));
        icon.length = 3;
    } else {
        icon.text[0] = static_cast<char>(0xF0 | (cp >> 18));
        icon.text[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        icon.text[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        icon.text[3] = static_cast<char>(0x80 | (cp & 0x3F));
        icon.length = 4;
    }
    return icon;
}

// The icons the UI draws, at the Material Design Icons codepoints of the
// embedded icon font (its name for each in the comment).
inline constexpr Icon kIconPlay = makeIcon(0xF040A);          // play
inline constexpr Icon kIconPause = makeIcon(0xF03E4);         // pause
inline constexpr Icon kIconReset = makeIcon(0xF0450);         // refresh
inline constexpr Icon kIconExpand = makeIcon(0xF0142);        // chevron-right
inline constexpr Icon kIconSearch = makeIcon(0xF0349);        // magnify
inline constexpr Icon kIconFolderOpen = makeIcon(0xF0770);    // folder-open
inline constexpr Icon kIconFolderClosed = makeIcon(0xF024B);  // folder
inline constexpr Icon kIconNodeType = makeIcon(0xF095B);      // sine-wave
inline constexpr Icon kIconPlugin = makeIcon(0xF0322);        // laptop
inline constexpr Icon kIconSample = makeIcon(0xF075A);        // music
inline constexpr Icon kIconSoundFont = makeIcon(0xF067D);     // piano
inline constexpr Icon kIconPatch = makeIcon(0xF0193);         // content-save
inline constexpr Icon kIconFile = makeIcon(0xF0214);          // file
inline constexpr Icon kIconResizeGrip = makeIcon(0xF0615);    // arrow-collapse
// A subpatch file or tab. The font has no glyph at this codepoint: the glyph
// cache draws it through kIconReplacements.
inline constexpr Icon kIconSubpatch = makeIcon(0xF68E);

// Icon codepoints that neither embedded face has, and the nearest icon the
// icon font does have.
struct IconReplacement {
    uint32_t codepoint, replacement;
};
inline constexpr IconReplacement kIconReplacements[] = {
    {0xF68E, 0xF04AA},  // subpatch: sitemap (boxes wired in a tree)
};

}  // namespace vt
