#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vt::test {

// Writes a minimal SoundFont 2 file in memory: one looped sine sample of 2000
// frames at 44.1 kHz (root key 60), one instrument playing it over the whole
// keyboard, and one preset per name (bank 0, programs 0, 1, ...) each using
// that instrument. An empty name gives a preset without a name.
inline std::vector<uint8_t> buildTinySf2(const std::vector<std::string>& preset_names) {
    struct Out {
        std::vector<uint8_t> b;
        void u8(uint8_t v) { b.push_back(v); }
        void u16(uint16_t v) {
            u8(static_cast<uint8_t>(v));
            u8(static_cast<uint8_t>(v >> 8));
        }
        void u32(uint32_t v) {
            u16(static_cast<uint16_t>(v));
            u16(static_cast<uint16_t>(v >> 16));
        }
        // Byte by byte: inserted as a range, GCC 12 warns wrongly of an
        // overflow in the sanitizer builds.
        void tag(const char* t) {
            for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(t[i]));
        }
        void text(const std::string& s, size_t width) {
            for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        }
        void zeros(size_t n) { b.insert(b.end(), n, 0); }
        void chunk(const char* t, const Out& body) {
            tag(t);
            u32(static_cast<uint32_t>(body.b.size()));
            b.insert(b.end(), body.b.begin(), body.b.end());
            if (body.b.size() & 1) u8(0);
        }
        void list(const char* t, const Out& body) {
            Out inner;
            inner.tag(t);
            inner.b.insert(inner.b.end(), body.b.begin(), body.b.end());
            chunk("LIST", inner);
        }
    };
    constexpr uint32_t kFrames = 2000;
    constexpr uint16_t kInstrument = 41, kSampleModes = 54, kSampleId = 53;

    Out info, ifil, isng, inam;
    ifil.u16(2);
    ifil.u16(1);
    isng.text("EMU8000", 8);
    inam.text("Tiny", 6);
    info.chunk("ifil", ifil);
    info.chunk("isng", isng);
    info.chunk("INAM", inam);

    Out sdta, smpl;
    for (uint32_t i = 0; i < kFrames; ++i)
        smpl.u16(static_cast<uint16_t>(static_cast<int16_t>(std::sin(2 * M_PI * i / 100.0) * 26000)));
    smpl.zeros(46 * 2);  // the silence every sample is followed by
    sdta.chunk("smpl", smpl);

    // Preset and instrument tables, each closed by its terminal record.
    Out phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    const uint16_t n = static_cast<uint16_t>(preset_names.size());
    for (uint16_t i = 0; i < n; ++i) {
        phdr.text(preset_names[i], 20);
        phdr.u16(i);  // program
        phdr.u16(0);  // bank
        phdr.u16(i);  // first zone
        phdr.zeros(12);
        pbag.u16(i);
        pbag.u16(0);
        pgen.u16(kInstrument);
        pgen.u16(0);
    }
    phdr.text("EOP", 20);
    phdr.zeros(4);
    phdr.u16(n);
    phdr.zeros(12);
    pbag.u16(n);
    pbag.u16(0);
    pgen.zeros(4);
    pmod.zeros(10);
    inst.text("Sine", 20);
    inst.u16(0);
    inst.text("EOI", 20);
    inst.u16(1);
    ibag.u16(0);
    ibag.u16(0);
    ibag.u16(2);
    ibag.u16(0);
    imod.zeros(10);
    igen.u16(kSampleModes);
    igen.u16(1);  // loop continuously
    igen.u16(kSampleId);
    igen.u16(0);
    igen.zeros(4);
    shdr.text("Sine", 20);
    shdr.u32(0);
    shdr.u32(kFrames);
    shdr.u32(100);
    shdr.u32(kFrames - 100);
    shdr.u32(44100);
    shdr.u8(60);  // root key
    shdr.u8(0);
    shdr.u16(0);
    shdr.u16(1);  // mono
    shdr.text("EOS", 20);
    shdr.zeros(26);

    Out pdta;
    pdta.chunk("phdr", phdr);
    pdta.chunk("pbag", pbag);
    pdta.chunk("pmod", pmod);
    pdta.chunk("pgen", pgen);
    pdta.chunk("inst", inst);
    pdta.chunk("ibag", ibag);
    pdta.chunk("imod", imod);
    pdta.chunk("igen", igen);
    pdta.chunk("shdr", shdr);

    Out body;
    body.tag("sfbk");
    body.list("INFO", info);
    body.list("sdta", sdta);
    body.list("pdta", pdta);
    Out file;
    file.chunk("RIFF", body);
    return file.b;
}

}  // namespace vt::test
