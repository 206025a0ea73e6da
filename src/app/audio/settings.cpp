#include "app/audio/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/stream_config.h"
#include "engine/log.h"

namespace vt {

namespace {

using json = nlohmann::json;

// Walks the document as events so that a repeated key is seen (a DOM keeps
// only one of them) and every fault gets its own error.
struct SettingsReader {
    AudioSettings settings;
    Error error = Error::None;
    int depth = 0;
    uint32_t* pending = nullptr;  // the known key whose value comes next
    bool seen[4] = {};

    bool fail(Error e) {
        if (ok(error)) error = e;
        return false;
    }
    // Anything but a number: wrong as the document or as a known key's value.
    bool scalarValue() {
        if (depth == 0) return fail(Error::UnexpectedToken);
        if (depth == 1 && pending) return fail(Error::UnexpectedToken);
        return true;
    }
    bool store(uint64_t v) {
        if (v > std::numeric_limits<uint32_t>::max()) return fail(Error::Overflow);
        *pending = static_cast<uint32_t>(v);
        pending = nullptr;
        return true;
    }

    bool null() { return scalarValue(); }
    bool boolean(bool) { return scalarValue(); }
    bool string(std::string&) { return scalarValue(); }
    bool binary(json::binary_t&) { return scalarValue(); }
    bool number_integer(json::number_integer_t v) {
        if (depth == 1 && pending) return v < 0 ? fail(Error::Overflow) : store(static_cast<uint64_t>(v));
        return scalarValue();
    }
    bool number_unsigned(json::number_unsigned_t v) {
        if (depth == 1 && pending) return store(v);
        return scalarValue();
    }
    // Also what an integer too large for 64 bits arrives as.
    bool number_float(json::number_float_t v, const std::string&) {
        if (depth == 1 && pending) {
            if (std::trunc(v) != v) return fail(Error::InvalidNumber);
            if (v < 0 || v > double(std::numeric_limits<uint32_t>::max())) return fail(Error::Overflow);
            return store(static_cast<uint64_t>(v));
        }
        return scalarValue();
    }
    bool start_object(size_t) {
        if (depth == 1 && pending) return fail(Error::UnexpectedToken);
        ++depth;
        return true;
    }
    bool end_object() {
        --depth;
        return true;
    }
    bool start_array(size_t) {
        if (depth == 0 || (depth == 1 && pending)) return fail(Error::UnexpectedToken);
        ++depth;
        return true;
    }
    bool end_array() {
        --depth;
        return true;
    }
    bool key(std::string& k) {
        if (depth != 1) return true;
        static constexpr const char* kKeys[4] = {"sample_rate", "buffer_size", "channels", "input_channels"};
        uint32_t* fields[4] = {&settings.sample_rate, &settings.buffer_size, &settings.channels,
                               &settings.input_channels};
        for (int i = 0; i < 4; ++i) {
            if (k != kKeys[i]) continue;
            if (seen[i]) return fail(Error::DuplicateField);
            seen[i] = true;
            pending = fields[i];
        }
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) {
        return fail(Error::UnexpectedToken);
    }
};

uint32_t clampWithWarning(const char* key, uint32_t v, uint32_t lo, uint32_t hi) {
    if (v >= lo && v <= hi) return v;
    uint32_t c = v < lo ? lo : hi;
    logWarning("Audio settings: %s %u is outside %u-%u, using %u", key, v, lo, hi, c);
    return c;
}

}  // namespace

Result<AudioSettings> parseAudioSettings(std::string_view text) {
    SettingsReader reader;
    const bool parsed = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, true);
    if (!ok(reader.error)) return std::unexpected(reader.error);
    if (!parsed) return std::unexpected(Error::UnexpectedToken);
    return reader.settings;
}

Result<AudioSettings> loadAudioSettings(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        if (errno == ENOENT) return AudioSettings{};
        return std::unexpected(Error::ReadFailed);
    }
    char buf[kMaxSettingsFileSize + 1];
    const size_t n = std::fread(buf, 1, sizeof(buf), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::unexpected(Error::ReadFailed);
    if (n > kMaxSettingsFileSize) return std::unexpected(Error::FileTooBig);
    return parseAudioSettings(std::string_view(buf, n));
}

AudioSettings usableAudioSettings(AudioSettings s) {
    s.buffer_size = clampWithWarning("buffer_size", s.buffer_size, 64, static_cast<uint32_t>(kMaxBlockSize));
    if (s.sample_rate < 8000 || s.sample_rate > 192000) {
        logWarning("Audio settings: sample_rate %u is outside 8000-192000, using 44100", s.sample_rate);
        s.sample_rate = 44100;
    }
    s.channels = clampWithWarning("channels", s.channels, 1, kMaxDeviceChannels);
    s.input_channels = clampWithWarning("input_channels", s.input_channels, 1, kMaxDeviceChannels);
    return s;
}

}  // namespace vt
