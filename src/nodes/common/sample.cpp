#include "nodes/common/sample.h"

#include <sndfile.h>

#include <cstring>

#include "engine/error.h"
#include "engine/globals.h"
#include "engine/log.h"

namespace vt {

namespace {

enum class DecodeFailure { None, PathCopy, File, Memory };

struct Decoded {
    float* data = nullptr;
    uint64_t len = 0;
    uint32_t channels = 0;
    uint32_t sample_rate = 0;
    DecodeFailure failure = DecodeFailure::None;
};

// The RIFF family of containers; other formats libsndfile reads are not WAV
// files, whatever their name.
bool isWavContainer(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64: return true;
        default: return false;
    }
}

// libsndfile quietly shortens a data chunk that runs past the end of the file
// and notes it in its log as "data : <declared> (should be <actual>)". Such a
// file is cut off, and is refused rather than played in part.
bool dataChunkCutOff(SNDFILE* f) {
    char log[8192];
    log[0] = 0;
    sf_command(f, SFC_GET_LOG_INFO, log, sizeof(log));
    for (const char* line = log; line && *line;) {
        const char* end = std::strchr(line, '\n');
        size_t n = end ? static_cast<size_t>(end - line) : std::strlen(line);
        std::string_view text(line, n);
        if (text.starts_with("data") && text.find("should be") != std::string_view::npos) return true;
        line = end ? end + 1 : nullptr;
    }
    return false;
}

// Decodes a whole WAV file into interleaved floats taken from `alloc`.
Decoded decodeWav(std::string_view path, Allocator& alloc) {
    Decoded out;
    char* cpath = processAllocator().make<char>(path.size() + 1);
    if (!cpath) {
        out.failure = DecodeFailure::PathCopy;
        return out;
    }
    std::memcpy(cpath, path.data(), path.size());
    cpath[path.size()] = 0;
    SF_INFO info{};
    // A path with a zero byte inside would name another file.
    bool whole = std::memchr(path.data(), 0, path.size()) == nullptr;
    SNDFILE* f = whole ? sf_open(cpath, SFM_READ, &info) : nullptr;
    processAllocator().release(cpath, path.size() + 1);
    out.failure = DecodeFailure::File;
    if (!f) return out;
    if (!isWavContainer(info.format) || info.channels <= 0 || info.frames < 0 || dataChunkCutOff(f)) {
        sf_close(f);
        return out;
    }
    const uint64_t frames = static_cast<uint64_t>(info.frames);
    const uint64_t channels = static_cast<uint64_t>(info.channels);
    uint64_t count = 0;
    if (__builtin_mul_overflow(frames, channels, &count) || count >= (uint64_t{1} << 62)) {
        sf_close(f);
        out.failure = DecodeFailure::Memory;
        return out;
    }
    float* data = nullptr;
    if (count) {
        data = alloc.make<float>(count);
        if (!data) {
            sf_close(f);
            out.failure = DecodeFailure::Memory;
            return out;
        }
    }
    sf_count_t got = count ? sf_readf_float(f, data, info.frames) : 0;
    sf_close(f);
    if (static_cast<uint64_t>(got) != frames) {
        alloc.release(data, count * sizeof(float));
        return out;
    }
    out = Decoded{data, count, static_cast<uint32_t>(channels), static_cast<uint32_t>(info.samplerate),
                  DecodeFailure::None};
    return out;
}

int pathLen(std::string_view p) { return static_cast<int>(p.size()); }

Sample* loadSampleImpl(std::string_view path, bool quiet) {
    Allocator& alloc = processAllocator();
    Decoded d = decodeWav(path, alloc);
    switch (d.failure) {
        case DecodeFailure::None: break;
        case DecodeFailure::PathCopy:
            if (!quiet) logSamplePathAllocFailed(path);
            return nullptr;
        case DecodeFailure::File:
            if (!quiet) logSampleLoadFailed(path);
            return nullptr;
        case DecodeFailure::Memory:
            if (!quiet) logLine("Failed to allocate memory for sample %.*s", pathLen(path), path.data());
            return nullptr;
    }
    Sample* s = alloc.make<Sample>();
    if (!s) {
        alloc.release(d.data, d.len * sizeof(float));
        if (!quiet) logLine("Failed to allocate Sample struct for %.*s", pathLen(path), path.data());
        return nullptr;
    }
    *s = Sample{d.data, d.len, d.channels, d.sample_rate};
    if (!quiet)
        logLine("Loaded sample: %.*s (%u channels, %u Hz, %llu samples)", pathLen(path), path.data(), s->channels,
                s->sample_rate, static_cast<unsigned long long>(s->len));
    return s;
}

}  // namespace

void logSamplePathAllocFailed(std::string_view path) {
    logLine("Failed to allocate null-terminated path for %.*s", pathLen(path), path.data());
}

void logSampleLoadFailed(std::string_view path) {
    logLine("Failed to load sample file: %.*s", pathLen(path), path.data());
}

Sample* loadSample(std::string_view path) {
    if (path.empty()) return nullptr;
    return loadSampleImpl(path, false);
}

Sample* loadSampleQuiet(std::string_view path) { return loadSampleImpl(path, true); }

GranularSample loadSampleForGranular(Allocator& alloc, std::string_view path) {
    GranularSample none;
    none.sample_rate = static_cast<uint32_t>(sample_rate);
    if (path.empty()) return none;
    Decoded d = decodeWav(path, alloc);
    switch (d.failure) {
        case DecodeFailure::None: break;
        case DecodeFailure::PathCopy: logSamplePathAllocFailed(path); return none;
        case DecodeFailure::File: logSampleLoadFailed(path); return none;
        case DecodeFailure::Memory:
            logLine("Failed to allocate memory for sample %.*s: error.%s", pathLen(path), path.data(),
                    errorName(Error::OutOfMemory));
            return none;
    }
    logLine("Loaded sample for granular: %.*s (%u channels, %u Hz, %llu samples)", pathLen(path), path.data(),
            d.channels, d.sample_rate, static_cast<unsigned long long>(d.len));
    return GranularSample{d.data, d.len, d.len, d.channels, d.sample_rate, true};
}

void freeSample(Sample* s) {
    if (!s) return;
    processAllocator().release(s->data, s->len * sizeof(float));
    processAllocator().release(s, sizeof(Sample));
}

}  // namespace vt
