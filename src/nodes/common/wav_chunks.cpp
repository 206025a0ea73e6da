#include "nodes/common/wav_chunks.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vt {

namespace {

struct FileBytes {
    int fd;
    uint64_t size;

    // Exactly n bytes at `at`, all within the file.
    bool read(uint64_t at, void* out, size_t n) const {
        if (at > size || n > size - at) return false;
        auto* p = static_cast<unsigned char*>(out);
        while (n) {
            const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            at += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    }
};

uint64_t le(const unsigned char* p, int n) {
    uint64_t v = 0;
    for (int i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
}
uint64_t be32(const unsigned char* p) { return uint64_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

bool is(const unsigned char* id, const char* four) { return std::memcmp(id, four, 4) == 0; }

constexpr uint64_t kRf64Placeholder = 0xFFFFFFFF;

struct RiffWalk {
    FileBytes file;
    bool big_endian = false;
    bool rf64 = false;
    uint64_t rf64_data_size = 0;  // from the ds64 chunk
    bool have_ds64 = false;
    int chunks = 0;

    // The chunks of [begin, end), and the sub-chunks of each LIST among them.
    bool walk(uint64_t begin, uint64_t end, bool top) {
        uint64_t pos = begin;
        // Fewer bytes left than a chunk header holds: trailing bytes no
        // reader takes for a chunk.
        while (pos < end && end - pos >= 8) {
            if (++chunks > kMaxWavChunks) return false;
            unsigned char h[8];
            if (!file.read(pos, h, 8)) return false;
            const uint64_t body = pos + 8;
            uint64_t size = big_endian ? be32(h + 4) : le(h + 4, 4);
            // RF64 keeps the data chunk's true size in the ds64 chunk.
            if (rf64 && top && size == kRf64Placeholder) {
                if (!is(h, "data") || !have_ds64) return false;
                size = rf64_data_size;
            }
            if (size > end - body) return false;
            if (rf64 && top && is(h, "ds64")) {
                unsigned char d[16];  // the form's size, then the data chunk's
                if (size < 16 || !file.read(body, d, 16)) return false;
                rf64_data_size = le(d + 8, 8);
                have_ds64 = true;
            }
            if (is(h, "LIST") && size >= 4 && !walk(body + 4, body + size, false)) return false;
            pos = body + size + (size & 1);
        }
        return true;
    }
};

bool riffWellFormed(const FileBytes& file, const unsigned char* head) {
    RiffWalk w;
    w.file = file;
    w.big_endian = is(head, "RIFX");
    w.rf64 = is(head, "RF64");
    uint64_t form_size = w.big_endian ? be32(head + 4) : le(head + 4, 4);
    if (w.rf64 && form_size == kRf64Placeholder) {
        // The true size is in the ds64 chunk, which comes first.
        unsigned char d[16];
        if (!file.read(12, d, 16) || !is(d, "ds64")) return false;
        form_size = le(d + 8, 8);
    }
    // The form may lack its last pad byte.
    if (form_size < 4 || form_size > file.size - 8 + 1) return false;
    const uint64_t end = 8 + form_size;
    return w.walk(12, end < file.size ? end : file.size, true);
}

// Wave64: 16-byte chunk ids (GUIDs beginning with the RIFF names), 64-bit
// sizes that count the 24-byte header, chunks aligned to 8 bytes.
bool w64WellFormed(const FileBytes& file, const unsigned char* head) {
    const uint64_t form_size = le(head + 16, 8);
    if (form_size < 40 || form_size > file.size + 7) return false;
    const uint64_t end = form_size < file.size ? form_size : file.size;
    int chunks = 0;
    for (uint64_t pos = 40; pos < end && end - pos >= 24;) {
        if (++chunks > kMaxWavChunks) return false;
        unsigned char h[24];
        if (!file.read(pos, h, 24)) return false;
        const uint64_t size = le(h + 16, 8);
        if (size < 24 || size > end - pos) return false;
        pos += size + (-size & 7);
    }
    return true;
}

}  // namespace

bool wavChunksWellFormed(int fd, uint64_t file_size) {
    const FileBytes file{fd, file_size};
    unsigned char head[40];
    if (!file.read(0, head, 12)) return false;
    if (is(head, "RIFF") || is(head, "RIFX") || is(head, "RF64")) return is(head + 8, "WAVE") && riffWellFormed(file, head);
    if (is(head, "riff")) return file.read(12, head + 12, 28) && is(head + 24, "wave") && w64WellFormed(file, head);
    return false;
}

}  // namespace vt
