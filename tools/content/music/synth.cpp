/*
 * Turns a parsed Score into stereo samples and offers two passes that set the final level. render
 * walks the events, lets voice synthesise each one as a dry mono note into a reused buffer, and
 * adds it to a direct or a ducked bus and to the echo and reverb sends. Once all events are in, a
 * second pass over the samples applies the kick's ducking, runs the effects and sums them, and a
 * last one fades the ending. The instrument functions keep no state between notes: a note follows
 * from its event, its seed and the rate. limit and normalise change a finished Stereo in place.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace music {

static const float kPi = 3.14159265358979f;
static const float kTwoPi = 2 * kPi;

// ---- building blocks -----------------------------------------------------------

// xorshift32: the only noise source, seeded per event.
class Noise {
public:
    // Xorshift maps zero to zero, so a zero seed would repeat one value for ever; the constant
    // takes its place.
    explicit Noise(uint32_t seed) : s_(seed ? seed : 0x9e3779b9u) {}
    float next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        // The top 24 bits fit a float exactly and land in [-1, 1): a shifted value of 8388608
        // gives 0.
        return static_cast<float>(s_ >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }

private:
    uint32_t s_;
};

// Topology-preserving state-variable filter (stable under fast modulation).
class Svf {
public:
    // Changes the coefficients but not the integrator state, so a voice can sweep the cutoff on
    // each sample. Call it before the first run(): while g_ is still 0, lp and bp stay at 0.
    void set(float cutoff, float q, float rate) {
        // tan() grows without bound as the cutoff nears half the rate, hence the cap, which is
        // 21600 Hz at a rate of 48000.
        cutoff = std::min(std::max(cutoff, 10.0f), rate * 0.45f);
        g_ = std::tan(kPi * cutoff / rate);
        k_ = 1.0f / q;
        a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
    }
    void run(float x) {
        float v3 = x - ic2_;
        float v1 = a1_ * ic1_ + g_ * a1_ * v3;
        float v2 = ic2_ + g_ * v1;
        // v1 and v2 are solved from the old state, so the integrators may move on only once both
        // are known.
        ic1_ = 2 * v1 - ic1_;
        ic2_ = 2 * v2 - ic2_;
        lp = v2;
        bp = v1;
        hp = x - k_ * v1 - v2;
    }
    float lp = 0, bp = 0, hp = 0;

private:
    float g_ = 0, k_ = 1, a1_ = 1, ic1_ = 0, ic2_ = 0;
};

// Band-limited sawtooth (polyBLEP), phase in [0, 1).
static float blep(float t, float dt) {
    // Rises from -1 at the wrap to 0 one step later, while the branch below rises from 0 to 1 in
    // the step before it. Subtracted from the saw, the two bring it through 0 at the wrap instead
    // of jumping from 1 to -1.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

class Saw {
public:
    explicit Saw(float phase = 0) : p_(phase) {}
    // Outputs the current phase before advancing it, so freq may change on each sample without a
    // break in the wave. The single subtraction is enough to wrap as long as freq stays below
    // rate.
    float next(float freq, float rate) {
        float dt = freq / rate;
        float y = 2 * p_ - 1 - blep(p_, dt);
        p_ += dt;
        if (p_ >= 1) p_ -= 1;
        return y;
    }

private:
    float p_;
};

// Equal temperament: note 69 is 440 Hz and 12 notes halve or double it, so 57 gives 220 Hz.
static float hz(float midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12); }
static float cents(float c) { return std::pow(2.0f, c / 1200); }
// Within a few tens of cents the first-order term is exact to 0.1 cent,
// and it keeps pow() out of the per-sample vibrato.
static float smallCents(float c) { return 1 + c * 0.000577623f; }

// Linear attack, then hold, then exponential-ish release after `hold` s.
static float envelope(float t, float attack, float hold, float release) {
    if (t < attack) return t / attack;
    if (t < hold) return 1;
    // The squared fall is at 0.25 halfway and reaches exactly 0 at hold + release. Each voice
    // using this sizes its buffer a little longer than that, so keep the two in step or the note
    // ends in a click.
    float r = (t - hold) / release;
    return r >= 1 ? 0 : (1 - r) * (1 - r);
}

// ---- instruments ---------------------------------------------------------------

struct Voice {
    const Event& e;
    float rate;
    Noise noise;
    std::vector<float>& out;

    size_t resize(float seconds) {
        // assign() also clears what the previous event left in the shared buffer; gong adds into
        // it and relies on the zeros.
        out.assign(static_cast<size_t>(seconds * rate), 0.0f);
        return out.size();
    }
    // Computed from the index, not summed, so no rounding error builds up along the note.
    float time(size_t i) const { return i / rate; }
};

static void kick(Voice& v) {
    size_t n = v.resize(0.55f);
    float phase = 0;
    Svf click;
    click.set(3000, 0.7f, v.rate);
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        float f = 46 + 130 * std::exp(-t * 30);
        // The frequency falls from 176 Hz towards 46 Hz, so the phase has to be accumulated; sin(2
        // pi f t) with a moving f would give a different pitch.
        phase += kTwoPi * f / v.rate;
        float body = std::sin(phase) * std::exp(-t * 5.5f) * (1 - std::exp(-t * 2000));
        click.run(v.noise.next());
        float s = body + click.lp * std::exp(-t * 250) * 0.5f;
        // Velocity is applied after the tanh, so a soft hit is quieter but equally saturated.
        v.out[i] = std::tanh(1.6f * s) * v.e.velocity;
    }
}

static void snare(Voice& v) {
    size_t n = v.resize(0.45f);
    Svf band, high;
    band.set(2400, 0.9f, v.rate);
    high.set(900, 0.7f, v.rate);
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        float tone = std::sin(kTwoPi * 185 * t) * std::exp(-t * 20) * 0.55f +
                     std::sin(kTwoPi * 330 * t) * std::exp(-t * 28) * 0.25f;
        float x = v.noise.next();
        band.run(x);
        high.run(x);
        float rattle = (band.bp * 0.9f + high.hp * 0.5f) * std::exp(-t * 12);
        v.out[i] = std::tanh(1.3f * (tone + rattle)) * v.e.velocity;
    }
}

// Six detuned squares, as in the classic analogue hats and cymbals.
static float metal(float t, float shift) {
    static const float f[6] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
    float s = 0;
    // Each square is +1 in the first half of its cycle and -1 in the second; shift moves all six
    // together, and the division keeps the sum within [-1, 1].
    for (float fi : f) s += std::fmod(t * fi * shift, 1.0f) < 0.5f ? 1.0f : -1.0f;
    return s / 6;
}

static void hat(Voice& v, bool open) {
    size_t n = v.resize(open ? 0.7f : 0.12f);
    Svf high, ring;
    high.set(7000, 0.7f, v.rate);
    ring.set(10000, 1.2f, v.rate);
    float decay = open ? 7.0f : 50.0f;
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        high.run(v.noise.next());
        ring.run(metal(t, 1.0f));
        v.out[i] = (high.hp * 0.7f + ring.bp * 0.8f) * std::exp(-t * decay) * v.e.velocity;
    }
}

static void cymbal(Voice& v, bool reverse) {
    // The reversed cymbal fills exactly the event's duration, so its swell peaks where the event
    // ends. The crash ignores the duration.
    float length = reverse ? static_cast<float>(v.e.duration) : 3.2f;
    size_t n = v.resize(length);
    Svf high, ring;
    high.set(4500, 0.6f, v.rate);
    ring.set(7000, 0.8f, v.rate);
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        high.run(v.noise.next());
        ring.run(metal(t, 2.13f));
        // The cubic swell is at one eighth halfway through, and its last 5 ms ramp down to avoid a
        // cut at the loudest point. The crash ramps in over 0.5 ms.
        float env = reverse ? std::pow(t / length, 3.0f) * std::min(1.0f, (length - t) * 200)
                            : std::exp(-t * 1.5f) * std::min(1.0f, t * 2000);
        v.out[i] = (high.hp * 0.8f + ring.hp * 0.5f) * env * v.e.velocity;
    }
}

// Big drum: the pitch falls into the note, a second mode adds the skin.
static void drum(Voice& v, float fallback, float decay) {
    size_t n = v.resize(1.4f);
    // fallback is in hertz, not a note number.
    float f0 = v.e.pitch >= 0 ? hz(v.e.pitch) : fallback;
    float p1 = 0, p2 = 0;
    Svf thump;
    thump.set(700, 0.7f, v.rate);
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        // Starts 70 percent sharp: an unpitched Taiko falls from about 105 Hz to 62 Hz.
        float f = f0 * (1 + 0.7f * std::exp(-t * 22));
        p1 += kTwoPi * f / v.rate;
        p2 += kTwoPi * f * 2.27f / v.rate;
        thump.run(v.noise.next());
        float s = std::sin(p1) * std::exp(-t * decay) +
                  0.35f * std::sin(p2) * std::exp(-t * decay * 2.5f) +
                  thump.lp * std::exp(-t * 45) * 0.9f;
        v.out[i] = std::tanh(1.8f * s * std::min(1.0f, t * 3000)) * v.e.velocity;
    }
}

// Chinese opera gong: inharmonic partials in detuned pairs, the high ones
// blooming after the strike, and the pitch sliding down as it rings.
static void gong(Voice& v) {
    // The duration can lengthen the ring but not cut it below 6.5 s.
    float length = std::max(6.5f, static_cast<float>(v.e.duration));
    size_t n = v.resize(length);
    float f0 = v.e.pitch >= 0 ? hz(v.e.pitch) : 90.0f;
    static const float ratio[10] = {1.0f,  1.52f, 2.0f,  2.41f, 2.99f,
                                    3.56f, 4.13f, 4.81f, 5.43f, 6.2f};
    Svf mallet;
    mallet.set(500, 0.7f, v.rate);
    for (int k = 0; k < 10; ++k) {
        // Higher partials are weaker and die sooner: k = 0 has amplitude 1 and decay 0.45, k = 9
        // about 0.17 and 2.43.
        float amp = 1.0f / (1 + 0.55f * k), decay = 0.45f + 0.22f * k;
        for (int pair = 0; pair < 2; ++pair) {
            // The second of each pair is 0.31 percent sharp, which makes a slow beat, about 0.28
            // Hz for a 90 Hz partial.
            float step = kTwoPi * f0 * ratio[k] * (pair ? 1.0031f : 1.0f) / v.rate;
            float phase = 0.37f * k + pair;
            // Exponentials advanced by one multiplication per sample.
            float env = amp * 0.5f, glide = 1, unbloomed = k >= 4 ? 1.0f : 0.0f;
            const float envStep = std::exp(-decay / v.rate), glideStep = std::exp(-1.5f / v.rate),
                        bloomStep = std::exp(-2.5f / v.rate);
            for (size_t i = 0; i < n; ++i) {
                phase += step * (1 + 0.02f * glide);
                // Partials from k = 4 up start silent and open with a time constant of 0.4 s; for
                // the lower ones unbloomed is 0 from the start, so they sound at once.
                v.out[i] += std::sin(phase) * env * (1 - unbloomed);
                env *= envStep;
                glide *= glideStep;
                unbloomed *= bloomStep;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        mallet.run(v.noise.next());
        float fade = std::min(1.0f, (length - t) * 2);
        v.out[i] = (v.out[i] * 0.45f + mallet.lp * std::exp(-t * 30) * 1.2f) * fade * v.e.velocity;
    }
}

static void boom(Voice& v) {
    size_t n = v.resize(2.8f);
    float phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        phase += kTwoPi * (30 + 45 * std::exp(-t * 3)) / v.rate;
        // The decay sits outside the tanh, so the saturated wave keeps its shape while it fades;
        // in kick it sits inside, and the tone cleans up as it falls.
        v.out[i] = std::tanh(2.2f * std::sin(phase)) * std::exp(-t * 1.6f) *
                   std::min(1.0f, t * 1500) * v.e.velocity;
    }
}

static void riser(Voice& v) {
    float length = static_cast<float>(v.e.duration);
    size_t n = v.resize(length);
    Svf band;
    float phase = 0, base = v.e.pitch >= 0 ? hz(v.e.pitch) : 220.0f;
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i), u = t / length;
        // An exponential sweep moves evenly to the ear: 250 Hz at the start, about 1320 Hz
        // halfway, 7000 Hz at the end, while the band narrows.
        band.set(250 * std::pow(28.0f, u), 1.5f + 4 * u, v.rate);
        band.run(v.noise.next());
        phase += kTwoPi * base * std::pow(4.0f, u) / v.rate;
        float env = u * u * std::min(1.0f, (length - t) * 100);
        v.out[i] = (band.bp * 1.2f + std::sin(phase) * 0.15f) * env * v.e.velocity;
    }
}

static void bass(Voice& v) {
    // Releasing at 90 percent of the duration separates repeated notes.
    float hold = static_cast<float>(v.e.duration) * 0.9f;
    size_t n = v.resize(hold + 0.08f);
    float f = hz(v.e.pitch), sub = 0;
    Saw saw;
    Svf lp;
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        // Velocity opens the filter as well as raising the level: at 0.8 the cutoff starts at 2220
        // Hz and closes towards 140 Hz.
        lp.set(140 + 2600 * v.e.velocity * std::exp(-t * 10), 1.6f, v.rate);
        sub += kTwoPi * f / v.rate;
        lp.run(saw.next(f, v.rate) * 0.7f + std::sin(sub) * 0.6f);
        v.out[i] = std::tanh(1.5f * lp.lp) * envelope(t, 0.004f, hold, 0.07f) * v.e.velocity;
    }
}

// String ensemble: five detuned saws with a late vibrato, slow to speak.
static void pad(Voice& v) {
    float hold = static_cast<float>(v.e.duration);
    size_t n = v.resize(hold + 1.0f);
    float f = hz(v.e.pitch);
    static const float detune[5] = {0, -9, 9, -17, 17};
    float ratio[5];
    // These are frequencies in hertz, worked out once per note to keep pow() out of the sample
    // loop.
    for (int k = 0; k < 5; ++k) ratio[k] = f * cents(detune[k]);
    // Scattered start phases keep the saws from wrapping together when the note begins.
    Saw saws[5] = {Saw(0.0f), Saw(0.31f), Saw(0.57f), Saw(0.13f), Saw(0.83f)};
    Svf lp;
    lp.set(2200, 0.7f, v.rate);
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        float vib = smallCents(9 * std::sin(kTwoPi * 5.1f * t) * std::min(1.0f, t * 2));
        float s = 0;
        for (int k = 0; k < 5; ++k) s += saws[k].next(ratio[k] * vib, v.rate);
        lp.run(s * 0.25f);
        v.out[i] = lp.lp * envelope(t, 0.35f, hold, 0.9f) * v.e.velocity;
    }
}

// Brass stab: bright attack that closes fast, with a small fall into pitch.
static void stab(Voice& v) {
    float hold = static_cast<float>(v.e.duration) * 0.8f;
    size_t n = v.resize(hold + 0.25f);
    float f = hz(v.e.pitch);
    static const float detune[4] = {-11, -4, 5, 12};
    float ratio[4];
    for (int k = 0; k < 4; ++k) ratio[k] = f * cents(detune[k]);
    Saw saws[4] = {Saw(0.1f), Saw(0.6f), Saw(0.35f), Saw(0.85f)};
    Svf lp;
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        // Starts 3 percent flat and climbs to the true pitch within about a tenth of a second.
        float fall = 1 - 0.03f * std::exp(-t * 35);
        lp.set(500 + 5000 * v.e.velocity * std::exp(-t * 7), 0.9f, v.rate);
        float s = 0;
        for (int k = 0; k < 4; ++k) s += saws[k].next(ratio[k] * fall, v.rate);
        lp.run(s * 0.3f);
        float body = 0.55f + 0.45f * std::exp(-t * 6);
        v.out[i] = std::tanh(1.4f * lp.lp) * body * envelope(t, 0.006f, hold, 0.2f) * v.e.velocity;
    }
}

// Plucked string (Karplus-Strong with a fractional delay for tuning).
static void pluck(Voice& v) {
    float length = std::min(2.5f, static_cast<float>(v.e.duration) + 0.8f);
    size_t n = v.resize(length);
    float period = v.rate / hz(v.e.pitch);
    // The line must be longer than the period so that the oldest sample read has not been
    // overwritten. At 44100 Hz a 110 Hz note has a period of 400.9 samples and a line of 402.
    size_t size = static_cast<size_t>(period) + 2;
    std::vector<float> line(size);
    Svf bright;
    // A harder pluck fills the string with brighter noise: velocity 0.8 gives a 6000 Hz cutoff.
    bright.set(2000 + 5000 * v.e.velocity, 0.7f, v.rate);
    for (float& x : line) {
        bright.run(v.noise.next());
        x = bright.lp;
    }
    float readPos = 0, last = 0;
    size_t write = 0;
    for (size_t i = 0; i < n; ++i) {
        // Read behind the write head; the two-point average below delays by
        // half a sample more, so the loop is exactly `period` long.
        readPos = static_cast<float>(write) - (period - 0.5f);
        while (readPos < 0) readPos += size;
        size_t a = static_cast<size_t>(readPos), b = (a + 1) % size;
        float frac = readPos - a;
        float y = line[a] * (1 - frac) + line[b] * frac;
        // Averaging neighbours dulls the string a little on each trip round the loop, and the
        // 0.997 drains its energy. High notes make more trips per second and so die sooner.
        float out = 0.5f * (y + last) * 0.997f;
        last = y;
        line[write] = out;
        write = (write + 1) % size;
        float t = v.time(i);
        v.out[i] = out * std::min(1.0f, (length - t) * 20) * v.e.velocity * 1.6f;
    }
}

// Bowed lead (erhu-like): a saw through a vocal band, sliding up into the
// note, vibrato growing as the note is held.
static void lead(Voice& v) {
    float hold = static_cast<float>(v.e.duration) * 0.92f;
    size_t n = v.resize(hold + 0.15f);
    float f = hz(v.e.pitch);
    Saw saw, saw2(0.5f);
    Svf lp, formant;
    lp.set(3800, 0.7f, v.rate);
    formant.set(1300, 2.0f, v.rate);
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        float slide = smallCents(-80 * std::exp(-t * 40));
        // No vibrato for the first 0.12 s, then it widens to the full 22 cents by about 0.45 s.
        float depth = 22 * std::min(1.0f, std::max(0.0f, (t - 0.12f) * 3));
        float freq = f * slide * smallCents(depth * std::sin(kTwoPi * 5.6f * t));
        float s = saw.next(freq, v.rate) + 0.5f * saw2.next(freq * 1.004f, v.rate);
        lp.run(s);
        formant.run(lp.lp);
        v.out[i] =
            (lp.lp * 0.3f + formant.bp * 0.7f) * envelope(t, 0.025f, hold, 0.12f) * v.e.velocity;
    }
}

// Bamboo flute: nearly pure tone with breath and a chiff at the start.
static void flute(Voice& v) {
    float hold = static_cast<float>(v.e.duration) * 0.95f;
    size_t n = v.resize(hold + 0.2f);
    float f = hz(v.e.pitch), phase = 0;
    Svf breath;
    breath.set(f * 2, 3.0f, v.rate);
    for (size_t i = 0; i < n; ++i) {
        float t = v.time(i);
        float vib = smallCents(14 * std::sin(kTwoPi * 5.0f * t) * std::min(1.0f, t * 2));
        phase += kTwoPi * f * vib / v.rate;
        breath.run(v.noise.next());
        float tone = std::sin(phase) + 0.25f * std::sin(2 * phase) + 0.08f * std::sin(3 * phase);
        // The breath noise starts at 11 times its steady weight, 2.75 against 0.25, and settles
        // within a fraction of a second.
        float chiff = std::exp(-t * 25) * 2.5f;
        float s = tone * 0.8f + breath.bp * (0.25f + chiff);
        v.out[i] = s * envelope(t, 0.06f, hold, 0.18f) * v.e.velocity * 0.8f;
    }
}

static void voice(const Event& e, uint32_t seed, float rate, std::vector<float>& out) {
    Voice v{e, rate, Noise(seed), out};
    switch (e.instrument) {
    case Kick: kick(v); break;
    case Snare: snare(v); break;
    case Hat: hat(v, false); break;
    case OpenHat: hat(v, true); break;
    case Crash: cymbal(v, false); break;
    case ReverseCymbal: cymbal(v, true); break;
    case Taiko: drum(v, 62, 4.0f); break;
    case Tom: drum(v, 110, 7.0f); break;
    case Gong: gong(v); break;
    case Boom: boom(v); break;
    case Riser: riser(v); break;
    case Bass: bass(v); break;
    case Pad: pad(v); break;
    case Stab: stab(v); break;
    case Pluck: pluck(v); break;
    case Lead: lead(v); break;
    case Flute: flute(v); break;
    case InstrumentCount: break;
    }
}

// ---- effects -------------------------------------------------------------------

// Freeverb-style: eight damped combs and four allpasses per side.
class Reverb {
public:
    explicit Reverb(float rate) {
        static const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int passes[4] = {556, 441, 341, 225};
        float scale = rate / 44100.0f;
        // The right side's lines are 23 samples longer at 44100 Hz, so the two tails differ and a
        // mono input comes out wide. Scaling by the rate keeps the delays the same in seconds.
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < 8; ++i)
                comb_[side][i].buf.assign(static_cast<size_t>((combs[i] + 23 * side) * scale),
                                          0.0f);
            for (int i = 0; i < 4; ++i)
                pass_[side][i].buf.assign(static_cast<size_t>((passes[i] + 23 * side) * scale),
                                          0.0f);
        }
    }
    void run(float in, float& l, float& r) {
        float outs[2];
        for (int side = 0; side < 2; ++side) {
            float acc = 0;
            for (Line& c : comb_[side]) {
                float y = c.buf[c.pos];
                // This low-pass inside the loop makes high frequencies die first. It passes a
                // constant unchanged, so 0.86 alone bounds the loop gain; at 1 or more the tail
                // would not decay.
                c.store = y * 0.75f + c.store * 0.25f;  // damping
                c.buf[c.pos] = in + c.store * 0.86f;    // room size
                if (++c.pos == c.buf.size()) c.pos = 0;
                acc += y;
            }
            for (Line& a : pass_[side]) {
                float y = a.buf[a.pos];
                a.buf[a.pos] = acc + y * 0.5f;
                if (++a.pos == a.buf.size()) a.pos = 0;
                acc = y - acc;
            }
            outs[side] = acc;
        }
        l = outs[0];
        r = outs[1];
    }

private:
    struct Line {
        std::vector<float> buf;
        size_t pos = 0;
        float store = 0;
    };
    Line comb_[2][8], pass_[2][4];
};

// ---- the mix -------------------------------------------------------------------

Stereo render(const Score& score, int rate) {
    const size_t total = static_cast<size_t>(score.length * rate);
    const float fr = static_cast<float>(rate);
    Stereo mix;
    mix.left.assign(total, 0.0f);
    mix.right.assign(total, 0.0f);
    std::vector<float> ducked[2] = {std::vector<float>(total, 0.0f),
                                    std::vector<float>(total, 0.0f)};
    std::vector<float> reverbSend(total, 0.0f), echoSend(total, 0.0f), duck(total, 0.0f);
    std::vector<float> buf;

    uint32_t seed = 0x2545f491u;
    for (size_t index = 0; index < score.events.size(); ++index) {
        const Event& e = score.events[index];
        // Advances even for events skipped below, so an event's noise depends on its place in the
        // list and not on the track length, and the same score renders the same way each time.
        seed = seed * 1664525u + 1013904223u;
        size_t start = static_cast<size_t>(e.time * rate + 0.5);
        // Also keeps total - start from wrapping round further down.
        if (start >= total) continue;
        voice(e, seed, fr, buf);
        const Mix& m = score.mix[e.instrument];
        float pan = m.pan;
        if (e.instrument == Pad && e.pitch >= 0)  // spread the string section
            pan =
                std::max(-1.0f, std::min(1.0f, pan + (static_cast<int>(e.pitch) % 5 - 2) * 0.18f));
        // Equal-power panning: at 0 both sides get 0.707, at -1 the left gets 1 and the right 0.
        // Beyond that range a gain would turn negative, hence the clamp on the spread pad.
        float gl = m.gain * std::cos((pan + 1) * kPi / 4),
              gr = m.gain * std::sin((pan + 1) * kPi / 4);
        // These go to a bus of their own because the duck curve is complete only when every kick
        // has been placed.
        bool sustained = e.instrument == Pad || e.instrument == Bass || e.instrument == Stab;
        std::vector<float>& dl = sustained ? ducked[0] : mix.left;
        std::vector<float>& dr = sustained ? ducked[1] : mix.right;
        size_t n = std::min(buf.size(), total - start);
        for (size_t i = 0; i < n; ++i) {
            float s = buf[i];
            dl[start + i] += s * gl;
            dr[start + i] += s * gr;
            // The sends are taken before panning and ducking, so echoes and reverb of the
            // sustained parts do not pump.
            reverbSend[start + i] += s * m.gain * m.reverb;
            echoSend[start + i] += s * m.gain * m.delay;
        }
        // The kick pushes the sustained parts down a little: the pump keeps
        // the groove breathing under the strings.
        if (e.instrument == Kick)
            for (size_t i = 0; i < std::min(total - start, static_cast<size_t>(0.3 * rate)); ++i)
                duck[start + i] = std::max(duck[start + i],
                                           e.velocity * std::exp(-static_cast<float>(i) / fr * 9));
    }

    Reverb reverb(fr);
    const size_t echo = static_cast<size_t>(score.echoTime * rate);
    // The extra element keeps the lines non-empty when echoTime is 0.
    std::vector<float> echoL(echo + 1, 0.0f), echoR(echo + 1, 0.0f);
    float echoLpL = 0, echoLpR = 0;
    size_t echoPos = 0;
    const float fb = static_cast<float>(score.echoFeedback);
    for (size_t i = 0; i < total; ++i) {
        // A kick of velocity 1 pulls the bus down to 0.6 at its onset. Overlapping kicks take the
        // larger value instead of adding up.
        float g = 1 - 0.4f * duck[i];
        float l = mix.left[i] + ducked[0][i] * g, r = mix.right[i] + ducked[1][i] * g;
        // Ping-pong echo: the left tap feeds the right line and back.
        size_t p = echoPos;
        if (++echoPos == echo + 1) echoPos = 0;
        float el = echoL[p], er = echoR[p];
        echoLpL += 0.35f * (el - echoLpL);
        echoLpR += 0.35f * (er - echoLpR);
        // Only the left line takes new input, so the first repeat is on the left, the next on the
        // right scaled by fb, the third on the left by fb squared: 1, 0.3, 0.09 at the default,
        // further dulled by the low-pass. Both outputs must be read before these writes.
        echoL[p] = echoSend[i] + echoLpR * fb;
        echoR[p] = echoLpL * fb;
        l += el * 0.6f;
        r += er * 0.6f;
        float wl, wr;
        reverb.run(reverbSend[i] * 0.2f + (el + er) * 0.05f, wl, wr);
        mix.left[i] = l + wl * 0.5f;
        mix.right[i] = r + wr * 0.5f;
    }

    // The track ends in silence, not a cut: by default the last second fades out. A
    // score's own fade follows a raised cosine, so the ringing chord dies away with no
    // corner in its level, and leaves true digital silence behind it.
    double from = score.fadeFrom, to = score.fadeTo;
    if (to <= 0) {
        to = score.length;
        // A track shorter than a second fades from its very start.
        from = std::max(0.0, to - 1.0);
    }
    const size_t a = std::min(total, static_cast<size_t>(from * rate)),
                 b = std::min(total, static_cast<size_t>(to * rate));
    for (size_t i = a; i < total; ++i) {
        float g = 0;
        if (i < b) {
            // Reached only with a <= i < b, so the divisor is at least 1.
            float u = static_cast<float>(i - a) / static_cast<float>(b - a);
            g = score.fadeTo > 0 ? 0.5f + 0.5f * std::cos(kPi * u) : 1 - u;
        }
        mix.left[i] *= g;
        mix.right[i] *= g;
    }
    return mix;
}

// Multiplies by drive, then turns the gain down ahead of each peak so that the result stays within
// [-1, 1] apart from rounding. Both channels share one gain, which keeps the stereo image still.
void limit(Stereo& s, int rate, float drive) {
    const size_t n = s.left.size(), w = static_cast<size_t>(rate * 0.005);
    // Returns with the samples untouched, drive included.
    if (n == 0 || w == 0) return;
    // Gain each sample needs on its own.
    std::vector<float> need(n);
    for (size_t i = 0; i < n; ++i) {
        float a = drive * std::max(std::fabs(s.left[i]), std::fabs(s.right[i]));
        // A driven peak of 1.25 needs a gain of 0.8.
        need[i] = a > 1 ? 1 / a : 1;
    }
    // Minimum over the next w samples (monotonic deque over indices).
    std::vector<float> ahead(n);
    std::vector<size_t> q(n);
    size_t head = 0, tail = 0;
    for (size_t k = n; k-- > 0;) {
        while (tail > head && need[q[tail - 1]] >= need[k]) --tail;
        // Scanning backwards, the queue holds indices whose need grows from head to tail, so the
        // head is the minimum for k to k + w. Each index is pushed once, so n slots suffice and
        // the scan takes linear time.
        q[tail++] = k;
        while (q[head] > k + w) ++head;
        ahead[k] = need[q[head]];
    }
    // A box average over the last w samples of that minimum reaches the full
    // reduction by the peak itself and ramps into it smoothly.
    const float release = 1 - std::exp(-1.0f / (rate * 0.1f));
    // A double, since adding and subtracting over a whole track in float would let the sum drift.
    double sum = 0;
    float gain = 1;
    for (size_t i = 0; i < n; ++i) {
        sum += ahead[i];
        if (i >= w) sum -= ahead[i - w];
        // Each of the w values averaged at a peak is no greater than that peak's need, so neither
        // is the average. Near the start it divides by the samples seen so far.
        float target = static_cast<float>(sum / std::min(i + 1, w));
        // Drops at once but recovers with a 0.1 s time constant, so gain never rises above target
        // and the peak limit holds.
        gain = target < gain ? target : gain + (target - gain) * release;
        s.left[i] *= drive * gain;
        s.right[i] *= drive * gain;
    }
}

// Scales both channels by one factor so that the loudest sample reaches peak, and returns that
// factor. Silence is left alone and gives 0, which avoids dividing by zero.
float normalise(Stereo& s, float peak) {
    float top = 0;
    for (float x : s.left) top = std::max(top, std::fabs(x));
    for (float x : s.right) top = std::max(top, std::fabs(x));
    if (top <= 0) return 0;
    float k = peak / top;
    for (float& x : s.left) x *= k;
    for (float& x : s.right) x *= k;
    return k;
}

}  // namespace music
