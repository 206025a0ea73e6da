#include "nodes/audio/simulations.h"

#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/globals.h"
#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/random.h"
#include "nodes/common/knob_values.h"

namespace vt {

namespace {

// Outputs are held to -1..1; a value that is not a number gives -1 rather
// than NaN.
inline float clampUnit(float v) { return clampOrLow(v, -1.0f, 1.0f); }

// Sub-steps that split a frame's time span T into steps no longer than S,
// never more than `most`: the knob's range needs at most that many, and a
// speed loaded beyond the range must not cost more.
inline int subSteps(double T, double S, int most) {
    const double q = std::ceil(T / S);
    return q > 1.0 ? static_cast<int>(std::min(q, static_cast<double>(most))) : 1;
}

template <class... D>
inline bool allFinite(D... v) {
    return std::isfinite((v + ...));
}

}  // namespace

// ---- GravitySequencer ----------------------------------------------------------

namespace GravitySequencer {

namespace {

// Random draws from the operating system's generator (getrandom), taken 256
// bytes at a time per thread. Should the system refuse, the shared random
// source fills in.
struct OsRandom {
    uint8_t bytes[256];
    size_t pos = sizeof(bytes);
};
thread_local OsRandom os_random;

uint32_t osRandom32() {
    OsRandom& r = os_random;
    if (r.pos + 4 > sizeof(r.bytes)) {
        const ssize_t got = getrandom(r.bytes, sizeof(r.bytes), GRND_NONBLOCK);
        const size_t have = got > 0 ? static_cast<size_t>(got) : 0;
        for (size_t i = have; i < sizeof(r.bytes); i += 4) {
            const uint32_t v = GlobalRandom::next();
            std::memcpy(r.bytes + i, &v, std::min<size_t>(4, sizeof(r.bytes) - i));
        }
        r.pos = 0;
    }
    uint32_t v;
    std::memcpy(&v, r.bytes + r.pos, 4);
    r.pos += 4;
    return v;
}

// A uniform fraction in [0, 1) from 24 random bits.
float randomFraction24() { return static_cast<float>(osRandom32() >> 8) * (1.0f / 16777216.0f); }

// A uniform index below n (n >= 1) without modulo bias: the multiply-shift
// method, redrawing the few values that would favour low indices. The redraws
// are bounded; their chance of all landing there is negligible.
uint32_t randomIndexBelow(uint32_t n) {
    uint64_t m = uint64_t{osRandom32()} * n;
    if (static_cast<uint32_t>(m) < n) {
        const uint32_t threshold = (0u - n) % n;
        for (int tries = 0; tries < 16 && static_cast<uint32_t>(m) < threshold; ++tries)
            m = uint64_t{osRandom32()} * n;
    }
    return static_cast<uint32_t>(m >> 32);
}

// Whole blocks of a timer period from a single-precision quotient; a period
// that is not a positive number never elapses.
uint64_t periodBlocks(float q) {
    if (!(q >= 0.0f)) return UINT64_MAX;
    return q < 1.8e19f ? static_cast<uint64_t>(q) : UINT64_MAX;
}

void readPitches(State& s, const Node& node) {
    s.pitch_count = 0;
    if (!inputConnected(node, 0)) return;
    const ListBuffer& list = node.pool->list(PortKind::IntegerList, node.inputs[0].buffer);
    if (list.count == 0 || list.frames.empty()) return;
    const size_t n = std::min<size_t>(list.count, kMaxPitches);
    for (size_t k = 0; k < n; ++k) s.pitches[k] = node.pool->integer(list.frames[0].lanes[k])[0];
    s.pitch_count = n;
}

void spawn(State& s, uint32_t count, float chaos) {
    const uint32_t pitches = static_cast<uint32_t>(s.pitch_count);
    uint32_t spawned = 0;
    for (Ball& b : s.balls) {
        if (spawned == count) break;
        if (b.alive) continue;
        b.x = 0.1f + 0.8f * randomFraction24();
        b.y = 2.0f;
        b.vx = 0.01f * (randomFraction24() - 0.5f);
        b.vy = 0;
        b.bounces = 0;
        b.last_bounce_block = 0;
        b.pitch_index = static_cast<uint8_t>(randomIndexBelow(pitches));
        if (chaos > 0 && chaos > randomFraction24()) b.pitch_index = static_cast<uint8_t>(randomIndexBelow(pitches));
        b.alive = true;
        ++spawned;
    }
    s.last_spawn_block = s.block_count;
}

void move(State& s, float gravity, float bounce) {
    s.note_on = false;
    for (Ball& b : s.balls) {
        if (!b.alive) continue;
        b.vy -= 0.01f * gravity;
        b.x += b.vx;
        b.y += b.vy;
        if (b.x <= 0 || b.x >= 1) {
            b.vx = -bounce * b.vx;
            b.x = std::clamp(b.x, 0.0f, 1.0f);
        }
        if (b.y <= 0.05f && s.block_count - b.last_bounce_block > 50) {
            b.vy = -bounce * b.vy;
            b.y = 0.05f;
            b.bounces += 1;
            b.last_bounce_block = s.block_count;
            if (b.pitch_index < s.pitch_count) {
                s.out_pitch = s.pitches[b.pitch_index];
                s.note_on = true;
            }
        } else if (b.y < -1 || (b.bounces >= 2 && std::fabs(b.vy) < 0.01f)) {
            b.alive = false;
        }
        // A ball whose motion stopped being a number would never land or die.
        if (!allFinite(b.x, b.y, b.vx, b.vy)) b.alive = false;
    }
}

}  // namespace

// The whole simulation runs once per block, times counted in blocks; every
// knob is read at frame 0.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.gravity, s.bounce_factor, s.spawn_rate, s.chaos);
    const float gravity = effectiveValue(s.gravity, 0);
    const float bounce = effectiveValue(s.bounce_factor, 0);
    const float rate = effectiveValue(s.spawn_rate, 0);
    const float chaos = effectiveValue(s.chaos, 0);

    s.block_count += 1;
    s.clock_edge = false;
    const bool clocked = inputConnected(*node, 1);
    if (clocked) s.clock_edge = risingEdge(s.prev_clock, gateIn(*node, 1)[0]);

    readPitches(s, *node);
    int16_t* pitch_out = integerOut(*node, 0);
    uint8_t* gate_out = gateOut(*node, 1);
    std::fill_n(gate_out, block_size, uint8_t{0});
    if (s.pitch_count == 0) {
        std::fill_n(pitch_out, integerEntries(), int16_t{60});
        return;
    }

    const uint64_t since_spawn = s.block_count - s.last_spawn_block;
    bool spawn_now = false;
    uint32_t count = 1;
    if (clocked) {
        if (s.clock_edge) {
            spawn_now = true;
            // Whole balls per edge from a rate of 2 or more; at most every slot.
            if (rate >= 2) count = rate < kBalls ? static_cast<uint32_t>(rate) : kBalls;
        }
        if (rate > 1 && since_spawn > periodBlocks(48000.0f / ((rate - 1.0f) * 100.0f))) {
            spawn_now = true;
            count = 1;
        }
    } else {
        spawn_now = since_spawn > periodBlocks(48000.0f / (rate * 200.0f));
    }
    if (spawn_now) spawn(s, count, chaos);

    move(s, gravity, bounce);
    std::fill_n(pitch_out, integerEntries(), saturate16(s.out_pitch));
    gate_out[0] = s.note_on ? 1 : 0;
}

}  // namespace GravitySequencer

// ---- LorenzLFO -------------------------------------------------------------------

namespace LorenzLFO {

namespace {

struct Attractor {
    double x0, y0, z0;
    float a, b;
    double x_div, y_div;
};
constexpr Attractor kAttractors[] = {
    {0.1, 0, 0, 10, 28, 20, 27},              // Lorenz
    {0.1, 0, 0, 0.2f, 5.7f, 12, 14},          // Rossler
    {0.1, 0, 0, 0.95f, 0.25f, 1.5, 1.5},      // Aizawa
    {0.1, 0, 0, 0.208f, 0.208f, 2.5, 2.5},    // Thomas
    {-1.48, -1.51, 2.04, 1.89f, 4, 8, 8},     // Halvorsen
    {0.63, 0.47, -0.54, 2.07f, 1.79f, 2, 2},  // Sprott
    {0.1, 0, 0, 15.6f, 28, 3, 4},             // Chua
    {0.1, 0, 0, 0.3f, 1.2f, 2, 2},            // Duffing
};
constexpr int32_t kAttractorCount = static_cast<int32_t>(std::size(kAttractors));

struct Vec3 {
    double x, y, z;
};

template <int A>
inline Vec3 derivative(const Vec3& p, double a, double b) {
    const double x = p.x, y = p.y, z = p.z;
    if constexpr (A == 0) {  // Lorenz
        return {a * (y - x), (b - z) * x - y, x * y - (8.0 / 3.0) * z};
    } else if constexpr (A == 1) {  // Rossler; B serves both constants of dz
        return {-(y + z), x + a * y, b + z * (x - b)};
    } else if constexpr (A == 2) {  // Aizawa
        return {(z - 0.7) * x - 3.5 * y, (z - 0.7) * y + 3.5 * x,
                0.6 + a * z - z * z * z / 3.0 - (1.0 + b * z) * (x * x + y * y) + 0.1 * z * x * x * x};
    } else if constexpr (A == 3) {  // Thomas
        return {std::sin(y) - a * x, std::sin(z) - a * y, std::sin(x) - a * z};
    } else if constexpr (A == 4) {  // Halvorsen
        return {-a * x - b * y - b * z - y * y, -a * y - b * z - b * x - z * z, -a * z - b * x - b * y - x * x};
    } else if constexpr (A == 5) {  // Sprott
        return {y + a * x * y + x * z, 1.0 - b * x * x + y * z, x - x * x - y * y};
    } else if constexpr (A == 6) {  // Chua; y and z swap the circuit's roles
        const double k = -0.714 * x - 0.2145 * (std::fabs(x + 1.0) - std::fabs(x - 1.0));
        return {a * (z - x - k), -b * z, x - z + y};
    } else {  // Duffing; z is the phase of the periodic force
        return {y, x - 0.02 * y - x * x * x + a * std::cos(z), b};
    }
}

template <class F>
void withAttractor(int32_t a, F&& f) {
    switch (a) {
        case 1: f(std::integral_constant<int, 1>{}); break;
        case 2: f(std::integral_constant<int, 2>{}); break;
        case 3: f(std::integral_constant<int, 3>{}); break;
        case 4: f(std::integral_constant<int, 4>{}); break;
        case 5: f(std::integral_constant<int, 5>{}); break;
        case 6: f(std::integral_constant<int, 6>{}); break;
        case 7: f(std::integral_constant<int, 7>{}); break;
        default: f(std::integral_constant<int, 0>{}); break;
    }
}

// An attractor value outside the table plays Lorenz.
int32_t attractorIndex(int32_t a) { return a >= 0 && a < kAttractorCount ? a : 0; }

}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.speed, s.amplitude, s.param_a, s.param_b);

    const Attractor& sys = kAttractors[attractorIndex(s.attractor)];
    // A newly chosen system starts from its own point with its own constants;
    // a loaded one from its own point with the constants saved with it.
    if (s.attractor != s.started_attractor) {
        s.x = sys.x0;
        s.y = sys.y0;
        s.z = sys.z0;
        s.trail.clear(0);
        s.started_attractor = s.attractor;
    }
    if (s.attractor != s.applied_attractor) {
        s.param_a.value = sys.a;
        s.param_b.value = sys.b;
        s.applied_attractor = s.attractor;
    }

    float* out_x = controlOut(*node, 0);
    float* out_y = controlOut(*node, 1);
    Vec3 p{s.x, s.y, s.z};
    withAttractor(attractorIndex(s.attractor), [&](auto which) {
        constexpr int A = decltype(which)::value;
        for (size_t i = 0; i < block_size; ++i) {
            const double a = effectiveValue(s.param_a, i);
            const double b = effectiveValue(s.param_b, i);
            const float g = effectiveValue(s.amplitude, i);
            const double T = effectiveValue(s.speed, i) * 0.0005;
            const int n = subSteps(T, 0.0005, 1);
            const double h = T / n;
            for (int k = 0; k < n; ++k) {
                const Vec3 d = derivative<A>(p, a, b);
                p = {p.x + h * d.x, p.y + h * d.y, p.z + h * d.z};
            }
            // A trajectory thrown off to infinity starts again.
            if (!allFinite(p.x, p.y, p.z)) p = {sys.x0, sys.y0, sys.z0};
            const float X = clampUnit(static_cast<float>(p.x / sys.x_div) * g);
            const float Y = clampUnit(static_cast<float>(p.y / sys.y_div) * g);
            out_x[i] = X;
            out_y[i] = Y;
            if (trailTick(s.trail_tick)) s.trail.push(0, X, Y);
        }
    });
    s.x = p.x;
    s.y = p.y;
    s.z = p.z;
}

}  // namespace LorenzLFO

// ---- DoublePendulum ------------------------------------------------------------

namespace DoublePendulum {

namespace {

using Pendulum = State::Pendulum;
constexpr double kG = 9.81;

struct Rods {
    double L1, L2, m1, m2;
};

inline Pendulum derivative(const Pendulum& p, const Rods& r) {
    const double d = p.theta1 - p.theta2;
    const double sd = std::sin(d), cd = std::cos(d);
    const double den = 2.0 * r.m1 + r.m2 - r.m2 * std::cos(2.0 * d);
    const double w1 = p.omega1, w2 = p.omega2;
    const double dw1 = (-kG * (2.0 * r.m1 + r.m2) * std::sin(p.theta1) - r.m2 * kG * std::sin(p.theta1 - 2.0 * p.theta2) -
                        2.0 * sd * r.m2 * (w2 * w2 * r.L2 + w1 * w1 * r.L1 * cd)) /
                       (r.L1 * den);
    const double dw2 = 2.0 * sd *
                       (w1 * w1 * r.L1 * (r.m1 + r.m2) + kG * (r.m1 + r.m2) * std::cos(p.theta1) +
                        w2 * w2 * r.L2 * r.m2 * cd) /
                       (r.L2 * den);
    return {w1, w2, dw1, dw2};
}

// p + h * d, and the weighted sum of the four Runge-Kutta slopes.
inline Pendulum plus(const Pendulum& p, const Pendulum& d, double h) {
    return {p.theta1 + h * d.theta1, p.theta2 + h * d.theta2, p.omega1 + h * d.omega1, p.omega2 + h * d.omega2};
}
inline Pendulum slope(const Pendulum& k1, const Pendulum& k2, const Pendulum& k3, const Pendulum& k4) {
    return {k1.theta1 + 2 * k2.theta1 + 2 * k3.theta1 + k4.theta1,
            k1.theta2 + 2 * k2.theta2 + 2 * k3.theta2 + k4.theta2,
            k1.omega1 + 2 * k2.omega1 + 2 * k3.omega1 + k4.omega1,
            k1.omega2 + 2 * k2.omega2 + 2 * k3.omega2 + k4.omega2};
}

// The classical fourth-order Runge-Kutta step.
inline Pendulum rk4(const Pendulum& p, const Rods& r, double h) {
    const Pendulum k1 = derivative(p, r);
    const Pendulum k2 = derivative(plus(p, k1, h / 2), r);
    const Pendulum k3 = derivative(plus(p, k2, h / 2), r);
    const Pendulum k4 = derivative(plus(p, k3, h), r);
    return plus(p, slope(k1, k2, k3, k4), h / 6);
}

}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.speed, s.length, s.mass);
    float* out[4];
    for (size_t k = 0; k < 4; ++k) out[k] = controlOut(*node, k);
    Pendulum p = s.pendulum;
    for (size_t i = 0; i < block_size; ++i) {
        const double T = 0.002 * effectiveValue(s.speed, i);
        const double L2 = clampOrLow(effectiveValue(s.length, i), 0.1f, 0.9f);
        const double m2 = clampOrLow(effectiveValue(s.mass, i), 0.01f, 0.99f);
        const Rods r{1.0 - L2, L2, 1.0 - m2, m2};
        const int n = subSteps(T, 0.001, 2);
        const double h = T / n;
        for (int k = 0; k < n; ++k) p = rk4(p, r, h);
        if (!allFinite(p.theta1, p.theta2, p.omega1, p.omega2)) p = Pendulum{};
        const double x1 = r.L1 * std::sin(p.theta1), y1 = -r.L1 * std::cos(p.theta1);
        const double x2 = x1 + r.L2 * std::sin(p.theta2), y2 = y1 - r.L2 * std::cos(p.theta2);
        const double len = r.L1 + r.L2;
        const float X1 = clampUnit(static_cast<float>(x1 / len)), Y1 = clampUnit(static_cast<float>(y1 / len));
        const float X2 = clampUnit(static_cast<float>(x2 / len)), Y2 = clampUnit(static_cast<float>(y2 / len));
        out[0][i] = X1;
        out[1][i] = Y1;
        out[2][i] = X2;
        out[3][i] = Y2;
        if (trailTick(s.trail_tick)) {
            s.trail.push(0, X1, Y1);
            s.trail.push(1, X2, Y2);
        }
    }
    s.pendulum = p;
}

}  // namespace DoublePendulum

// ---- ThreeBody -------------------------------------------------------------------

namespace ThreeBody {

namespace {

using Bodies = State::Bodies;

// Softened inverse-cube weight of a separation: 1 / (r^2 + 0.01)^(3/2).
inline double pull(double dx, double dy) {
    const double r2 = dx * dx + dy * dy + 0.01;
    return 1.0 / (std::sqrt(r2) * r2);
}

// One semi-implicit Euler step of the three bodies (masses 1, 1 and M) with
// a cubic pull back inside radius R.
inline void step(Bodies& b, double M, double R, double h) {
    const double dx12 = b.x[1] - b.x[0], dy12 = b.y[1] - b.y[0];
    const double dx13 = b.x[2] - b.x[0], dy13 = b.y[2] - b.y[0];
    const double dx23 = b.x[2] - b.x[1], dy23 = b.y[2] - b.y[1];
    const double w12 = pull(dx12, dy12), w13 = pull(dx13, dy13), w23 = pull(dx23, dy23);
    double ax[3] = {w12 * dx12 + M * w13 * dx13, M * w23 * dx23 - w12 * dx12, -w13 * dx13 - w23 * dx23};
    double ay[3] = {w12 * dy12 + M * w13 * dy13, M * w23 * dy23 - w12 * dy12, -w13 * dy13 - w23 * dy23};
    for (size_t k = 0; k < 3; ++k) {
        const double r = std::sqrt(b.x[k] * b.x[k] + b.y[k] * b.y[k]);
        if (r > R) {
            const double f = (r - R) * (r - R) * (r - R);
            ax[k] -= f * b.x[k] / r;
            ay[k] -= f * b.y[k] / r;
        }
    }
    for (size_t k = 0; k < 3; ++k) {
        b.vx[k] += ax[k] * h;
        b.vy[k] += ay[k] * h;
        b.x[k] += b.vx[k] * h;
        b.y[k] += b.vy[k] * h;
    }
}

bool finite(const Bodies& b) {
    double sum = 0;
    for (size_t k = 0; k < 3; ++k) sum += b.x[k] + b.y[k] + b.vx[k] + b.vy[k];
    return std::isfinite(sum);
}

}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.speed, s.mass, s.zoom, s.boundary);
    float* out[6];
    for (size_t k = 0; k < 6; ++k) out[k] = controlOut(*node, k);
    Bodies& b = s.bodies;
    for (size_t i = 0; i < block_size; ++i) {
        const double T = 0.002 * effectiveValue(s.speed, i);
        const double M = std::max(effectiveValue(s.mass, i), 0.1f);
        const double Z = std::max(effectiveValue(s.zoom, i), 0.5f);
        const double R = std::max(effectiveValue(s.boundary, i), 1.0f);
        const int n = subSteps(T, 0.0005, 4);
        const double h = T / n;
        for (int k = 0; k < n; ++k) step(b, M, R, h);
        if (!finite(b)) b = Bodies{};
        // Positions relative to the weighted centre, so the view follows the
        // group rather than its drift.
        const double cx = (b.x[0] + b.x[1] + M * b.x[2]) / (M + 2.0);
        const double cy = (b.y[0] + b.y[1] + M * b.y[2]) / (M + 2.0);
        float X[3], Y[3];
        for (size_t k = 0; k < 3; ++k) {
            X[k] = clampUnit(static_cast<float>((b.x[k] - cx) / Z));
            Y[k] = clampUnit(static_cast<float>((b.y[k] - cy) / Z));
            out[2 * k][i] = X[k];
            out[2 * k + 1][i] = Y[k];
        }
        if (trailTick(s.trail_tick))
            for (size_t k = 0; k < 3; ++k) s.trail.push(k, X[k], Y[k]);
    }
}

}  // namespace ThreeBody

// ---- MagneticParticle ----------------------------------------------------------

namespace MagneticParticle {

namespace {
constexpr double kPi = 3.141592653589793;
}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.speed, s.field, s.warp);
    float* out_x = controlOut(*node, 0);
    float* out_y = controlOut(*node, 1);
    State::Particle p = s.particle;
    for (size_t i = 0; i < block_size; ++i) {
        const double T = 0.005 * effectiveValue(s.speed, i);
        const double F = std::max(effectiveValue(s.field, i), 1.0f);
        const double W = clampOrLow(effectiveValue(s.warp, i), 0.0f, 1.0f);
        const int n = subSteps(T, 0.001, 5);
        const double h = T / n;
        for (int k = 0; k < n; ++k) {
            // The field varies over the plane; a weak spring holds the
            // particle near the origin.
            const double B = F * (1.0 + W * std::cos(kPi * p.x) * std::cos(kPi * p.y));
            const double ax = B * p.vy - 0.2 * p.x;
            const double ay = -0.2 * p.y - B * p.vx;
            p.vx += ax * h;
            p.vy += ay * h;
            p.x += p.vx * h;
            p.y += p.vy * h;
        }
        if (!allFinite(p.x, p.y, p.vx, p.vy)) p = State::Particle{};
        const float X = clampUnit(static_cast<float>(p.x)), Y = clampUnit(static_cast<float>(p.y));
        out_x[i] = X;
        out_y[i] = Y;
        if (trailTick(s.trail_tick)) s.trail.push(0, X, Y);
    }
    s.particle = p;
}

}  // namespace MagneticParticle

// ---- BouncingBall ----------------------------------------------------------------

namespace BouncingBall {

namespace {

using Ball = State::Ball;

// Reflects the velocity off the cap of radius 1 centred at (cx, 0) once the
// ball has left it, and puts the ball just inside.
inline void capBounce(Ball& b, double cx) {
    const double dx = b.x - cx, dy = b.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (!(r > 1.0)) return;
    const double nx = dx / r, ny = dy / r;
    const double dot = b.vx * nx + b.vy * ny;
    b.vx -= 2.0 * dot * nx;
    b.vy -= 2.0 * dot * ny;
    b.x = cx + 0.999 * nx;
    b.y = 0.999 * ny;
}

// Straight walls at y = +-1 between the caps, then the right cap, then the
// left.
inline void step(Ball& b, double u, double G, double h) {
    b.vy -= G * h;
    b.x += b.vx * h;
    b.y += b.vy * h;
    if (b.x >= -u && b.x <= u) {
        if (b.y > 1.0) {
            b.y = 2.0 - b.y;
            b.vy = -std::fabs(b.vy);
        } else if (b.y < -1.0) {
            b.y = -2.0 - b.y;
            b.vy = std::fabs(b.vy);
        }
    }
    if (b.x > u) capBounce(b, u);
    if (b.x < -u) capBounce(b, -u);
}

}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.speed, s.shape, s.gravity);
    float* out_x = controlOut(*node, 0);
    float* out_y = controlOut(*node, 1);
    Ball b = s.ball;
    for (size_t i = 0; i < block_size; ++i) {
        const double T = 0.01 * effectiveValue(s.speed, i);
        const double u = clampOrLow(effectiveValue(s.shape, i), 0.0f, 2.0f);
        const double G = 5.0 * effectiveValue(s.gravity, i);
        const int n = subSteps(T, 0.002, 5);
        const double h = T / n;
        for (int k = 0; k < n; ++k) step(b, u, G, h);
        if (!allFinite(b.x, b.y, b.vx, b.vy)) b = Ball{};
        const float X = clampUnit(static_cast<float>(b.x / (u + 1.0))), Y = clampUnit(static_cast<float>(b.y));
        out_x[i] = X;
        out_y[i] = Y;
        if (trailTick(s.trail_tick)) s.trail.push(0, X, Y);
    }
    s.ball = b;
}

}  // namespace BouncingBall

}  // namespace vt
