// The reference rendering: one node of every registered type in one patch,
// each input fed by the sources the all-types benchmark uses, rendered for
// kBlocks blocks and compared with what the stored reference holds. Every
// output is bit-exact, except the types in kSineTypes, whose sine may come
// from a polynomial: theirs may move by kSineTolerance.
//
// To record a new reference deliberately (after a change meant to alter an
// output), run
//     VT_RECORD_REFERENCE_RENDERING=tests/nodes/data/reference_rendering.bin
//         build/vantorel_node_tests --gtest_filter='ReferenceRendering.*'
// (one command line)
// from the source folder. Record from the tree the reference must describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/global_buffers.h"
#include "nodes/common/random.h"
#include "nodes/type_feeds.h"

namespace vt {
namespace {

using test::RingGraph;
using test::TypeFeeds;

constexpr size_t kBlock = 256;
constexpr uint32_t kBlocks = 32;

// The types whose outputs come from a sine an optimisation may compute by a
// polynomial; the reference keeps their samples, so they are compared within
// kSineTolerance (relative to the sample's size where it exceeds 1) rather
// than bit for bit.
inline constexpr NodeType kSineTypes[] = {NodeType::WaveformOsc, NodeType::FMoscillator, NodeType::AdditiveOsc,
                                          NodeType::LFO};
constexpr float kSineTolerance = 2e-7f;

bool isSineType(NodeType t) { return std::ranges::find(kSineTypes, t) != std::end(kSineTypes); }

// What one output port holds after a block, as bytes: the samples of a
// signal, the events in use of a note buffer, the lanes in use of a list.
std::vector<uint8_t> portBytes(BufferPool& pool, const Port& p) {
    std::vector<uint8_t> out;
    auto put = [&out](const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        out.insert(out.end(), b, b + n);
    };
    if (p.buffer == 0) return out;
    switch (p.kind) {
        case PortKind::Audio: {
            const AudioBuffer& a = pool.audio(p.buffer);
            put(a.left.data(), block_size * sizeof(float));
            put(a.right.data(), block_size * sizeof(float));
            break;
        }
        case PortKind::Control: put(pool.control(p.buffer), block_size * sizeof(float)); break;
        case PortKind::Gate: put(pool.gate(p.buffer), block_size); break;
        case PortKind::Integer: put(pool.integer(p.buffer), block_size / 4 * sizeof(int16_t)); break;
        case PortKind::Note: {
            const NoteBuffer& nb = pool.notes(p.buffer);
            put(&nb.count, 1);
            put(nb.events, std::min<size_t>(nb.count, kMaxNoteEvents) * sizeof(NoteEvent));
            break;
        }
        case PortKind::AudioList:
        case PortKind::ControlList:
        case PortKind::GateList:
        case PortKind::IntegerList:
        case PortKind::NoteList: {
            const ListBuffer& l = pool.list(p.kind, p.buffer);
            const size_t lanes = std::min<size_t>(l.count, kListLanes);
            put(&l.count, 1);
            for (size_t i = 0; i < block_size; ++i) put(l.frames[i].lanes, lanes * sizeof(uint16_t));
            break;
        }
        default: break;
    }
    return out;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// One output port of one type over the rendering: a hash per block, and the
// bytes of every block for the sine types.
struct PortRecord {
    std::string type;
    uint8_t port = 0;
    uint8_t kind = 0;
    std::vector<uint64_t> hashes;
    std::vector<std::vector<uint8_t>> blocks;  // empty unless kept
};

// Renders the patch from a fixed start: the shared random source seeded, the
// global transport at its start, the tempo and rate at their defaults.
std::vector<PortRecord> render() {
    sample_rate = 44100.0f;
    globalBpm.store(120.0f);
    globalRootPitch.store(60);
    clockDivisionIndex.store(4);
    transportResetRequest.store(false);
    globalClockPhase = 0;
    previousResetRequest = false;
    GlobalRandom::seed(12345);

    RingGraph b(kBlock);
    TypeFeeds feeds(b);
    const auto nodes = test::addEveryTypeFed(b, feeds);

    std::vector<PortRecord> records;
    std::vector<size_t> first;  // each node's first record
    for (auto [type, id] : nodes) {
        first.push_back(records.size());
        const Node& n = b.node(id);
        if (n.id != id) continue;  // refused: it has no outputs to compare
        for (uint8_t o = 0; o < n.outputs.size(); ++o)
            records.push_back({std::string(nodeTypeName(type)), o, static_cast<uint8_t>(n.outputs[o].kind), {}, {}});
    }
    for (uint32_t k = 0; k < kBlocks; ++k) {
        processBlock(*b.g);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const Node& n = b.node(nodes[i].second);
            if (n.id != nodes[i].second) continue;
            for (uint8_t o = 0; o < n.outputs.size(); ++o) {
                PortRecord& r = records[first[i] + o];
                std::vector<uint8_t> bytes = portBytes(b.g->pool, n.outputs[o]);
                r.hashes.push_back(fnv1a(bytes));
                if (isSineType(nodes[i].first)) r.blocks.push_back(std::move(bytes));
            }
        }
    }
    return records;
}

// The file: "VTREF1", the block size and count, the record count, then per
// record its type name, port, kind, whether bytes follow, and per block the
// hash (and the bytes with their length). Little-endian, as the machines it
// runs on are.
template <class T>
void putRaw(std::ofstream& f, T v) {
    f.write(reinterpret_cast<const char*>(&v), sizeof v);
}
template <class T>
bool getRaw(std::ifstream& f, T& v) {
    return static_cast<bool>(f.read(reinterpret_cast<char*>(&v), sizeof v));
}

bool writeReference(const std::string& path, const std::vector<PortRecord>& records) {
    std::ofstream f(path, std::ios::binary);
    f.write("VTREF1", 6);
    putRaw<uint32_t>(f, kBlock);
    putRaw<uint32_t>(f, kBlocks);
    putRaw<uint32_t>(f, static_cast<uint32_t>(records.size()));
    for (const PortRecord& r : records) {
        putRaw<uint16_t>(f, static_cast<uint16_t>(r.type.size()));
        f.write(r.type.data(), static_cast<std::streamsize>(r.type.size()));
        putRaw(f, r.port);
        putRaw(f, r.kind);
        putRaw<uint8_t>(f, r.blocks.empty() ? 0 : 1);
        for (uint32_t k = 0; k < kBlocks; ++k) {
            putRaw(f, r.hashes[k]);
            if (r.blocks.empty()) continue;
            putRaw<uint32_t>(f, static_cast<uint32_t>(r.blocks[k].size()));
            f.write(reinterpret_cast<const char*>(r.blocks[k].data()),
                    static_cast<std::streamsize>(r.blocks[k].size()));
        }
    }
    return static_cast<bool>(f);
}

bool readReference(const std::string& path, std::vector<PortRecord>& records) {
    std::ifstream f(path, std::ios::binary);
    char magic[6];
    uint32_t block = 0, blocks = 0, count = 0;
    if (!f.read(magic, 6) || std::memcmp(magic, "VTREF1", 6) != 0) return false;
    if (!getRaw(f, block) || !getRaw(f, blocks) || !getRaw(f, count) || block != kBlock || blocks != kBlocks)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        PortRecord r;
        uint16_t len = 0;
        uint8_t kept = 0;
        if (!getRaw(f, len)) return false;
        r.type.resize(len);
        if (!f.read(r.type.data(), len) || !getRaw(f, r.port) || !getRaw(f, r.kind) || !getRaw(f, kept)) return false;
        for (uint32_t k = 0; k < kBlocks; ++k) {
            uint64_t h = 0;
            if (!getRaw(f, h)) return false;
            r.hashes.push_back(h);
            if (!kept) continue;
            uint32_t n = 0;
            if (!getRaw(f, n) || n > (1u << 20)) return false;
            std::vector<uint8_t> bytes(n);
            if (!f.read(reinterpret_cast<char*>(bytes.data()), n)) return false;
            r.blocks.push_back(std::move(bytes));
        }
        records.push_back(std::move(r));
    }
    return true;
}

// Whether two float blocks agree within the sine tolerance.
bool withinTolerance(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    if (got.size() != want.size() || got.size() % sizeof(float) != 0) return false;
    for (size_t i = 0; i < got.size(); i += sizeof(float)) {
        float a, b;
        std::memcpy(&a, &got[i], sizeof a);
        std::memcpy(&b, &want[i], sizeof b);
        if (std::isnan(a) != std::isnan(b)) return false;
        if (!(std::fabs(a - b) <= kSineTolerance * std::max(1.0f, std::fabs(b)))) return false;
    }
    return true;
}

bool isFloatKind(uint8_t kind) {
    return kind == static_cast<uint8_t>(PortKind::Audio) || kind == static_cast<uint8_t>(PortKind::Control);
}

TEST(ReferenceRendering, RenderingIsRepeatable) {
    const std::vector<PortRecord> a = render();
    const std::vector<PortRecord> b = render();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].hashes, b[i].hashes) << a[i].type << " output " << int(a[i].port);
}

TEST(ReferenceRendering, EveryTypeRendersAsTheReference) {
    const std::vector<PortRecord> got = render();
    if (const char* path = std::getenv("VT_RECORD_REFERENCE_RENDERING")) {
        ASSERT_TRUE(writeReference(path, got)) << "cannot write " << path;
        GTEST_SKIP() << "reference recorded to " << path;
    }
    std::vector<PortRecord> want;
    ASSERT_TRUE(readReference(VT_REFERENCE_RENDERING_FILE, want)) << "cannot read " << VT_REFERENCE_RENDERING_FILE;
    std::map<std::pair<std::string, uint8_t>, const PortRecord*> by_port;
    for (const PortRecord& r : want) by_port[{r.type, r.port}] = &r;
    std::vector<std::string> differing;
    for (const PortRecord& r : got) {
        const auto it = by_port.find({r.type, r.port});
        if (it == by_port.end()) continue;  // a type registered after the reference was made
        const PortRecord& w = *it->second;
        ASSERT_EQ(r.kind, w.kind) << r.type << " output " << int(r.port) << " changed kind";
        for (uint32_t k = 0; k < kBlocks; ++k) {
            if (r.hashes[k] == w.hashes[k]) continue;
            const bool tolerated = !r.blocks.empty() && !w.blocks.empty() && isFloatKind(r.kind) &&
                                   withinTolerance(r.blocks[k], w.blocks[k]);
            if (tolerated) continue;
            differing.push_back(r.type + " output " + std::to_string(r.port) + " from block " + std::to_string(k));
            break;
        }
    }
    for (const std::string& d : differing) ADD_FAILURE() << d << " differs from the reference";
    EXPECT_GE(want.size(), got.size() / 2) << "the reference holds too few ports";
}

}  // namespace
}  // namespace vt
