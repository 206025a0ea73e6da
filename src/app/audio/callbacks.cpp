#include "app/audio/callbacks.h"

#include <sched.h>

#include <algorithm>

#include "app/audio/stream.h"
#include "app/frame_loop.h"
#include "engine/block.h"
#include "engine/block_ops.h"
#include "engine/globals.h"
#include "engine/status_log.h"
#include "nodes/audio/io.h"

namespace vt {

namespace {

constexpr auto kSeqCst = std::memory_order_seq_cst;

// ---- Sample preview ----------------------------------------------------------

// Audio thread: adds the playing preview into left and right (each sample at
// half level) for n frames and stops it at its end.
void mixPreview(SamplePreview& p, float* left, float* right, size_t n) {
    flag(p.mixing).store(1, kSeqCst);
    if (flag(p.loaded).load(kSeqCst) && flag(p.playing).load(std::memory_order_acquire)) {
        const float* d = p.data;
        const uint64_t len = p.length;
        const uint32_t ch = p.channels;
        // The last frame must hold both samples that are read from it.
        const uint64_t end = ch >= 2 ? (len > 0 ? len - 1 : 0) : len;
        uint64_t pos = p.position;
        for (size_t i = 0; i < n; ++i) {
            if (pos >= end) {
                flag(p.playing).store(0, std::memory_order_relaxed);
                pos = 0;
                break;
            }
            if (ch == 0) continue;
            const float l = d[pos] * 0.5f;
            const float r = ch == 1 ? l : d[pos + 1] * 0.5f;
            left[i] += l;
            right[i] += r;
            pos += ch;
        }
        p.position = pos;
    }
    flag(p.mixing).store(0, std::memory_order_release);
}

// Adds what an Audio Output node's input carries into its chosen device
// channels: a stereo pair gets left and right, a single channel (L + R) / 2.
VT_WIDE_LOOPS void mixOutputNode(const OutputMix& m, float (*outs)[kMaxBlockSize], size_t frames) {
    const float* l = m.left;
    const float* r = m.right;
    const int32_t c = loadChannel(static_cast<AudioOutput::State*>(m.state)->choices);
    if (c >= 0 && c < kFirstMonoChoice) {
        float* a = outs[2 * c];
        float* b = outs[2 * c + 1];
        eachFrame(a, frames, [&](size_t i) { return a[i] + l[i]; });
        eachFrame(b, frames, [&](size_t i) { return b[i] + r[i]; });
    } else if (c >= kFirstMonoChoice && c < static_cast<int32_t>(kChannelChoices)) {
        float* a = outs[c - kFirstMonoChoice];
        eachFrame(a, frames, [&](size_t i) { return a[i] + (l[i] + r[i]) * 0.5f; });
    }
}

// The real-time priority of the calling thread, 0 when it is scheduled
// normally: two system calls, no lock.
int callingThreadPriority() {
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (policy != SCHED_RR && policy != SCHED_FIFO) return 0;
    sched_param p{};
    return sched_getparam(0, &p) == 0 ? p.sched_priority : 0;
}

// ---- Host buffers ----------------------------------------------------------------

float clampSample(float x) { return std::clamp(x, -1.0f, 1.0f); }

void silence(float* out, size_t count) {
    if (out) std::fill_n(out, count, 0.0f);
}

// One engine block's device input: the first m frames from the host buffer,
// the rest of the block and the channels the device lacks as zeros.
void deinterleaveInput(const float* in, size_t in_ch, size_t from, size_t m) {
    const size_t used = in ? std::min(in_ch, kMaxDeviceChannels) : 0;
    for (size_t c = 0; c < kMaxDeviceChannels; ++c) {
        float* dst = inputChannelBuffers[c];
        size_t k = 0;
        if (c < used)
            for (; k < m; ++k) dst[k] = in[(from + k) * in_ch + c];
        std::fill(dst + k, dst + block_size, 0.0f);
    }
}

// Writes frames [pos, pos + n) of the per-channel buffers to the host buffer
// at frame `at`, scaled by the master gain and clamped. Device channels past
// the sixteenth get silence.
void writeDevice(const float (*bufs)[kMaxBlockSize], size_t pos, size_t n, float* out, size_t out_ch, size_t at) {
    const float gain = master_gain.load(std::memory_order_relaxed);
    const size_t used = std::min(out_ch, kMaxDeviceChannels);
    for (size_t j = 0; j < used; ++j) {
        const float* src = bufs[j] + pos;
        float* dst = out + at * out_ch + j;
        for (size_t i = 0; i < n; ++i) dst[i * out_ch] = clampSample(src[i] * gain);
    }
    for (size_t j = used; j < out_ch; ++j)
        for (size_t i = 0; i < n; ++i) out[(at + i) * out_ch + j] = 0.0f;
}

// Paused: the preview alone, in chunks of at most one block.
void renderPaused(Graph& g, AudioCallbackState& st, SamplePreview& preview, float* out, size_t out_ch,
                  size_t frames) {
    processPaused(g);
    if (!out || frames == 0) return;
    float* left = st.previewMixBuffers[0];
    float* right = st.previewMixBuffers[1];
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(block_size, frames - done);
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        mixPreview(preview, left, right, n);
        const float gain = master_gain.load(std::memory_order_relaxed);
        float* dst = out + done * out_ch;
        if (out_ch == 1) {
            for (size_t i = 0; i < n; ++i) dst[i] = clampSample((left[i] + right[i]) * 0.5f * gain);
        } else if (out_ch >= 2) {
            for (size_t i = 0; i < n; ++i) {
                float* frame = dst + i * out_ch;
                frame[0] = clampSample(left[i] * gain);
                frame[1] = clampSample(right[i] * gain);
                std::fill(frame + 2, frame + out_ch, 0.0f);
            }
        }
        done += n;
    }
}

// Runs inside processBlock: each Audio Output node goes into the zeroed
// per-channel buffers as soon as it has run (its buffers still in cache),
// each exactly once; the end of the nodes ends the graph's time.
struct BlockMix {
    AudioCallbackState& st;
    int64_t nodes_done_ns = 0;
    bool ran = false;

    static void output(const OutputMix& m, void* ctx) {
        mixOutputNode(m, static_cast<BlockMix*>(ctx)->st.outputChannelBuffers, block_size);
    }
    static void done(Graph&, void* ctx) {
        auto& m = *static_cast<BlockMix*>(ctx);
        m.nodes_done_ns = monotonicNs();
        m.ran = true;
    }
};

// One engine block: the graph with its Audio Output nodes, then the preview,
// into the per-channel buffers. The mix is made before processBlock lets go
// of the graph, so an edit cannot come between them; a block that ran no
// node (an edit lock taken meanwhile) is silent. Returns the graph's error.
Error runBlock(Graph& g, AudioCallbackState& st, SamplePreview& preview, int64_t& graph_ns) {
    for (auto& ch : st.outputChannelBuffers) std::fill_n(ch, block_size, 0.0f);
    BlockMix mix{st};
    const int64_t t0 = monotonicNs();
    Error e = processBlock(g, {BlockMix::output, BlockMix::done, &mix});
    if (!ok(e)) return e;
    const int64_t t1 = mix.ran ? mix.nodes_done_ns : monotonicNs();
    mixPreview(preview, st.outputChannelBuffers[0], st.outputChannelBuffers[1], block_size);
    graph_ns += t1 - t0;
    return Error::None;
}

// Audio thread: whether the device still takes the stream's buffers at its
// sample rate. Once it is gone (unplugged, its sound server restarted) the
// library's writes fail at once and the callbacks come as fast as the graph
// runs. Measured over back-to-back windows of a few seconds of audio, so that
// the drift between the device's clock and ours stays far below the limit: a
// window's audio that came in less than half its length is no device at work,
// unless the device is making up time it missed before. A sound server frozen
// for long does that when it goes on: it renders the frozen time at once,
// asking for the stream's buffers as fast as they come; frozen again before it
// has caught up, it owes both. What it owes grows by every window that comes
// late and shrinks by every one that comes early, so callbacks that race on
// past all of it are still no device. (A device whose clock runs slow owes its
// drift too: gone, it is found that much audio later.)
void checkPace(AudioCallbackContext& ctx, uint64_t rate, unsigned int frames) {
    constexpr uint64_t kWindowSeconds = 2;
    if (rate == 0) return;
    const int64_t now = monotonicNs();
    if (ctx.pace_start_ns == 0) ctx.pace_start_ns = now;
    ctx.pace_frames += frames;
    if (ctx.pace_frames < kWindowSeconds * rate) return;
    const auto audio_ns = static_cast<int64_t>(ctx.pace_frames * 1'000'000'000 / rate);
    const int64_t ahead = audio_ns - (now - ctx.pace_start_ns);
    if (ahead - ctx.pace_missed_ns > audio_ns / 2) ctx.device_gone.store(true, std::memory_order_release);
    ctx.pace_missed_ns = std::max<int64_t>(0, ctx.pace_missed_ns - ahead);
    // The next window starts where this one ends: a pause between the two
    // is in the next one.
    ctx.pace_start_ns = now;
    ctx.pace_frames = 0;
}

}  // namespace

// ---- The callbacks -------------------------------------------------------------------

int audioStreamCallback(void* out, void* in, unsigned int frames, double, unsigned int, void* user) {
    auto* ctx = static_cast<AudioCallbackContext*>(user);
    ctx->callbacks.fetch_add(1, std::memory_order_release);
    // Never asks the library to stop: its back-ends then stop the stream on
    // their own thread, where a failure (the device gone meanwhile) cannot be
    // caught and ends the process. Shut-down stops it from the GUI thread;
    // until then a stream no longer running plays silence.
    const AudioStreamConfig* config = ctx->config;
    if (!config) return 0;  // closed
    const size_t out_count = out ? size_t{config->output_channels} * frames : 0;
    if (!ctx->running.load(std::memory_order_acquire)) {
        silence(static_cast<float*>(out), out_count);
        return 0;
    }
    // Once, for the GUI thread's report: how the library scheduled this thread.
    if (ctx->thread_priority.load(std::memory_order_relaxed) < 0)
        ctx->thread_priority.store(callingThreadPriority(), std::memory_order_release);
    checkPace(*ctx, config->sample_rate, frames);
    const size_t in_count = in ? size_t{config->input_channels} * frames : 0;
    // While the stand-in runs the graph (the stream was taken for gone) this
    // thread leaves it alone until the GUI thread hands it back.
    RenderFn render = ctx->render.load(std::memory_order_acquire);
    if (render && !ctx->stand_in.load(std::memory_order_acquire) && takeRender(*ctx)) {
        render(static_cast<float*>(out), out_count, static_cast<const float*>(in), in_count, frames);
        leaveRender(*ctx);
    } else {
        silence(static_cast<float*>(out), out_count);
    }
    return 0;
}

AudioCallbackState& audioCallbackState() {
    static AudioCallbackState s;
    return s;
}

void audioBlockCallback(float* out, size_t out_count, const float* in, size_t in_count, size_t frames) {
    renderAudio(processGraph(), audioCallbackState(), samplePreview(), out, out_count, in, in_count, frames);
}

void renderAudio(Graph& g, AudioCallbackState& st, SamplePreview& preview, float* out, size_t out_count,
                 const float* in, size_t in_count, size_t frames) {
    const int64_t start = monotonicNs();
    const size_t out_ch = frames ? out_count / frames : 0;
    const size_t in_ch = frames ? in_count / frames : 0;
    const size_t block = block_size;
    // While the GUI holds the edit lock nothing of the graph is touched. A
    // block size the buffers cannot hold (never set by start-up) plays
    // silence rather than overrunning them.
    if (flag(g.editing).load(kSeqCst) || block == 0 || block > kMaxBlockSize) {
        silence(out, out_count);
        return;
    }
    if (flag(g.paused).load(kSeqCst)) {
        renderPaused(g, st, preview, out, out_ch, frames);
        return;
    }
    if (!out) return;
    int64_t graph_ns = 0;
    for (size_t done = 0; done < frames;) {
        if (st.blockReadPosition >= block) {
            deinterleaveInput(in, in_ch, done, std::min(block, frames - done));
            if (Error e = runBlock(g, st, preview, graph_ns); !ok(e)) {
                // The rest of this host buffer is silent; the next one tries
                // a new block. The error is reported once while it lasts.
                silence(out + done * out_ch, (frames - done) * out_ch);
                if (st.last_error != e) statusLogAppend("Error processing graph: ", errorName(e));
                st.last_error = e;
                return;
            }
            st.last_error = Error::None;
            st.blockReadPosition = 0;
        }
        const size_t n = std::min(block - st.blockReadPosition, frames - done);
        writeDevice(st.outputChannelBuffers, st.blockReadPosition, n, out, out_ch, done);
        st.blockReadPosition += n;
        done += n;
    }
    // Read by the frame loop for the performance view.
    audioGraphTimeNs.store(graph_ns, std::memory_order_relaxed);
    audioCallbackTimeNs.store(monotonicNs() - start, std::memory_order_relaxed);
}

}  // namespace vt
