#pragma once
// Small WAV fixtures for the sample-playing node types.
#include <sndfile.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vt::test {

// Writes interleaved float frames as a 32-bit float WAV file at 48 kHz.
inline void writeWavFrames(const std::string& path, int channels, const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error(sf_strerror(nullptr));
    sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
    sf_close(f);
}

// A mono file of `frames` frames, frame i holding value(i).
template <class F>
void writeMonoWav(const std::string& path, size_t frames, F value) {
    std::vector<float> d(frames);
    for (size_t i = 0; i < frames; ++i) d[i] = value(i);
    writeWavFrames(path, 1, d);
}

}  // namespace vt::test
