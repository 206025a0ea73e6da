#include "app/audio/settings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/stream_config.h"
#include "engine/log.h"
#include "engine/files.h"
#include "patch/json.h"

namespace vt {

namespace {

using json = nlohmann::json;

// The file's keys, in the order the writer puts them, with their fields.
constexpr const char* kKeys[4] = {"sample_rate", "buffer_size", "channels", "input_channels"};
constexpr uint32_t AudioSettings::*kFields[4] = {&AudioSettings::sample_rate, &AudioSettings::buffer_size,
                                                 &AudioSettings::channels, &AudioSettings::input_channels};
// The keys the Settings dialog adds after those four: the back-end by its
// text ("pulse", "alsa", ...) and the devices by name. Each is written only
// when chosen; readers that do not know them skip them.
constexpr const char* kApiKey = "audio_api";
constexpr const char* kDeviceKeys[2] = {"output_device", "input_device"};
constexpr std::string AudioSettings::*kDeviceFields[2] = {&AudioSettings::output_device,
                                                          &AudioSettings::input_device};

// The parser reads its text through this iterator, so that the reader knows
// how far it has got when an event arrives (the events carry no position).
struct TrackedChar {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    const char** read_to = nullptr;  // one past the last character handed out

    reference operator*() const {
        *read_to = p + 1;
        return *p;
    }
    TrackedChar& operator++() {
        ++p;
        return *this;
    }
    TrackedChar operator++(int) {
        TrackedChar old = *this;
        ++p;
        return old;
    }
    bool operator==(const TrackedChar& o) const { return p == o.p; }
};

// Walks the document as events so that a repeated key is seen (a DOM keeps
// only one of them) and every fault gets its own error.
struct SettingsReader {
    AudioSettings settings;
    Error error = Error::None;
    int depth = 0;
    uint32_t* pending = nullptr;  // the known number key whose value comes next
    bool pending_api = false;     // "audio_api" comes next
    std::string* pending_name = nullptr;  // a device key's value comes next
    bool seen[4] = {};
    bool seen_api = false;
    bool seen_name[2] = {};

    // Where the fault lies: the text, how far the parser has read, and the
    // known key being read (its name and where its opening quote is).
    std::string_view text;
    const char* read_to = nullptr;
    const char* key_at = nullptr;
    std::string key_name;
    const char* fault_at = nullptr;
    std::string fault_key;

    bool fail(Error e) { return failAt(e, read_to ? read_to - 1 : text.data()); }
    bool failAt(Error e, const char* at) {
        if (ok(error)) {
            error = e;
            fault_at = at;
        }
        return false;
    }
    // A wrong value for a known key points at the key and names it.
    bool failValue(Error e) {
        if (ok(error)) fault_key = key_name;
        return failAt(e, key_at);
    }
    bool expecting() const { return pending || pending_api || pending_name; }
    // A value of the wrong kind: wrong as the document or as a known key's value.
    bool scalarValue() {
        if (depth == 0) return fail(Error::UnexpectedToken);
        if (depth == 1 && expecting()) return failValue(Error::UnexpectedToken);
        return true;
    }
    bool store(uint64_t v) {
        if (v > std::numeric_limits<uint32_t>::max()) return failValue(Error::Overflow);
        *pending = static_cast<uint32_t>(v);
        pending = nullptr;
        return true;
    }

    bool null() { return scalarValue(); }
    bool boolean(bool) { return scalarValue(); }
    bool string(std::string& v) {
        if (depth == 1 && pending_name) {
            *pending_name = std::move(v);
            pending_name = nullptr;
            return true;
        }
        if (depth == 1 && pending_api) {
            pending_api = false;
            for (uint8_t a = 0; a < 8; ++a)
                if (v == audioApiText(static_cast<AudioApi>(a))) {
                    settings.api = static_cast<AudioApi>(a);
                    return true;
                }
            return failValue(Error::UnexpectedToken);
        }
        return scalarValue();
    }
    bool binary(json::binary_t&) { return scalarValue(); }
    bool number_integer(json::number_integer_t v) {
        if (depth == 1 && pending) return v < 0 ? failValue(Error::Overflow) : store(static_cast<uint64_t>(v));
        return scalarValue();
    }
    bool number_unsigned(json::number_unsigned_t v) {
        if (depth == 1 && pending) return store(v);
        return scalarValue();
    }
    // Also what an integer too large for 64 bits arrives as.
    bool number_float(json::number_float_t v, const std::string&) {
        if (depth == 1 && pending) {
            if (std::trunc(v) != v) return failValue(Error::InvalidNumber);
            if (v < 0 || v > double(std::numeric_limits<uint32_t>::max())) return failValue(Error::Overflow);
            return store(static_cast<uint64_t>(v));
        }
        return scalarValue();
    }
    bool start_object(size_t) {
        if (depth == 1 && expecting()) return failValue(Error::UnexpectedToken);
        ++depth;
        return true;
    }
    bool end_object() {
        --depth;
        return true;
    }
    bool start_array(size_t) {
        if (depth == 0) return fail(Error::UnexpectedToken);
        if (depth == 1 && expecting()) return failValue(Error::UnexpectedToken);
        ++depth;
        return true;
    }
    bool end_array() {
        --depth;
        return true;
    }
    // A known key: where it stands, and whether it came before.
    bool known(const std::string& k, bool& seen_before) {
        // The parser has just read the closing quote; a known key has no
        // escapes, so its opening quote is its length further back.
        key_at = read_to - 2 - k.size();
        key_name = k;
        if (seen_before) return failValue(Error::DuplicateField);
        seen_before = true;
        return true;
    }
    bool key(std::string& k) {
        if (depth != 1) return true;
        for (int i = 0; i < 4; ++i)
            if (k == kKeys[i]) {
                if (!known(k, seen[i])) return false;
                pending = &(settings.*kFields[i]);
            }
        for (int i = 0; i < 2; ++i)
            if (k == kDeviceKeys[i]) {
                if (!known(k, seen_name[i])) return false;
                pending_name = &(settings.*kDeviceFields[i]);
            }
        if (k == kApiKey) {
            if (!known(k, seen_api)) return false;
            pending_api = true;
        }
        return true;
    }
    // `position` counts the characters read, the offending one included.
    bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception&) {
        const size_t at = position ? position - 1 : 0;
        return failAt(Error::UnexpectedToken, text.data() + std::min(at, text.size()));
    }
};

uint32_t clampWithWarning(const char* key, uint32_t v, uint32_t lo, uint32_t hi) {
    if (v >= lo && v <= hi) return v;
    uint32_t c = v < lo ? lo : hi;
    logWarning("Audio settings: %s %u is outside %u-%u, using %u", key, v, lo, hi, c);
    return c;
}

// 1-based line and column of `at` in `text`.
void placeIn(std::string_view text, const char* at, SettingsFault& where) {
    const size_t offset = std::min(static_cast<size_t>(at - text.data()), text.size());
    where.line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] != '\n') continue;
        ++where.line;
        line_start = i + 1;
    }
    where.column = static_cast<uint32_t>(offset - line_start + 1);
}

}  // namespace

Result<AudioSettings> parseAudioSettings(std::string_view text, SettingsFault* where) {
    SettingsReader reader;
    reader.text = text;
    reader.read_to = text.data();
    if (const size_t nul = findNulByte(text); nul != std::string_view::npos)
        reader.failAt(Error::SyntaxError, text.data() + nul);
    const TrackedChar first{text.data(), &reader.read_to};
    const TrackedChar last{text.data() + text.size(), &reader.read_to};
    const bool parsed = ok(reader.error) && json::sax_parse(first, last, &reader, json::input_format_t::json, true);
    if (parsed && ok(reader.error)) return reader.settings;
    if (ok(reader.error)) reader.fail(Error::UnexpectedToken);
    if (where) {
        *where = SettingsFault{};
        placeIn(text, reader.fault_at, *where);
        where->key = reader.fault_key;
    }
    return std::unexpected(reader.error);
}

std::string settingsErrorText(const char* path, Error e, const SettingsFault& where) {
    std::string text = path;
    text += ": ";
    if (where.line) text += "line " + std::to_string(where.line) + ", column " + std::to_string(where.column) + ": ";
    text += errorName(e);
    if (!where.key.empty()) text += " (\"" + where.key + "\")";
    return text;
}

Result<AudioSettings> loadAudioSettings(const char* path, SettingsFault* where, bool* found) {
    if (where) *where = SettingsFault{};
    auto text = readRegularFile(path, kMaxSettingsFileSize);
    const bool none = !text && (text.error() == Error::FileNotFound || text.error() == Error::NotDir);
    if (found) *found = !none;
    if (!text) {
        // No file, or no folder it could be in: the defaults.
        if (none) return AudioSettings{};
        if (text.error() == Error::FileTooBig) return std::unexpected(Error::FileTooBig);
        // Whatever else keeps the file from being read (a folder, a named
        // pipe, no permission) is the one error the user sees for it.
        return std::unexpected(Error::ReadFailed);
    }
    return parseAudioSettings(*text, where);
}

std::string audioSettingsText(const AudioSettings& s) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (int i = 0; i < 4; ++i) doc[kKeys[i]] = s.*kFields[i];
    if (s.api != AudioApi::Auto) doc[kApiKey] = audioApiText(s.api);
    for (int i = 0; i < 2; ++i)
        if (!(s.*kDeviceFields[i]).empty()) doc[kDeviceKeys[i]] = s.*kDeviceFields[i];
    // A device name that is not valid UTF-8 is written with U+FFFD for its
    // bad bytes (it then names no device) rather than failing the save.
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Error saveAudioSettings(const AudioSettings& s, const char* path) {
    std::string text;
    try {
        text = audioSettingsText(s);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    // A text the reader would refuse is not written: the old file, which the
    // next start can read, stays.
    if (text.size() > kMaxSettingsFileSize) return Error::FileTooBig;
    // A folder that cannot be made shows as the write's own failure.
    (void)createFolders(std::filesystem::path(path).parent_path().string());
    return writeFileAtomically(path, text);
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
