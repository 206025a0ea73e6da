#include "nodes/common/sample.h"

#include <sndfile.h>

#include <cstdio>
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

uint64_t readLe(const unsigned char* p, int n) {
    uint64_t v = 0;
    for (int i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
}
uint64_t readBe32(const unsigned char* p) { return uint64_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// How far the data chunk declared by a RIFF, RIFX or RF64 header reaches
// (offset of its end), or 0 when the header declares none.
uint64_t riffDataEnd(std::FILE* f, bool big_endian, bool rf64) {
    uint64_t ds64_data_size = 0;
    for (uint64_t pos = 12;;) {
        unsigned char h[16];
        if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(h, 1, 8, f) != 8) return 0;
        const uint64_t size = big_endian ? readBe32(h + 4) : readLe(h + 4, 4);
        if (rf64 && std::memcmp(h, "ds64", 4) == 0 && std::fread(h + 8, 1, 8, f) == 8 &&
            std::fread(h, 1, 8, f) == 8)
            ds64_data_size = readLe(h, 8);  // after the 64-bit RIFF size
        if (std::memcmp(h, "data", 4) == 0)
            return pos + 8 + (rf64 && size == 0xFFFFFFFF ? ds64_data_size : size);
        pos += 8 + size + (size & 1);
    }
}

// The same for Sony Wave64: 16-byte chunk ids, 64-bit sizes that count the
// 24-byte chunk header, chunks aligned to 8 bytes.
uint64_t w64DataEnd(std::FILE* f) {
    for (uint64_t pos = 40;;) {
        unsigned char h[24];
        if (std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(h, 1, 24, f) != 24) return 0;
        const uint64_t size = readLe(h + 16, 8);
        if (std::memcmp(h, "data", 4) == 0) return pos + size;
        if (size < 24 || size > (uint64_t{1} << 62)) return 0;
        pos += (size + 7) & ~uint64_t{7};
    }
}

// Whether the data chunk the header declares runs past the end of the file.
// libsndfile quietly reads such a file up to its end (its frame count is what
// is there, not what the header declares); the file is cut off, and is
// refused rather than played in part.
bool dataChunkCutOff(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return true;
    bool cut = false;
    unsigned char h[12];
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long file_size = std::ftell(f);
        std::rewind(f);
        uint64_t end = 0;
        if (file_size >= 0 && std::fread(h, 1, 12, f) == 12) {
            if (std::memcmp(h, "RIFF", 4) == 0 || std::memcmp(h, "RIFX", 4) == 0 || std::memcmp(h, "RF64", 4) == 0)
                end = riffDataEnd(f, h[3] == 'X', h[0] == 'R' && h[1] == 'F');
            else if (std::memcmp(h, "riff", 4) == 0)
                end = w64DataEnd(f);
        }
        cut = end > static_cast<uint64_t>(file_size);
    }
    std::fclose(f);
    return cut;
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
    const bool cut_off = f && isWavContainer(info.format) && dataChunkCutOff(cpath);
    processAllocator().release(cpath, path.size() + 1);
    out.failure = DecodeFailure::File;
    if (!f) return out;
    if (!isWavContainer(info.format) || info.channels <= 0 || info.frames < 0 || cut_off) {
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
