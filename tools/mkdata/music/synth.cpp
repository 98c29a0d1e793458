// Instrument synthesis: drums from swept sines, filtered noise and detuned square banks;
// tonal voices additively, harmonic by harmonic, so that they are band-limited and their
// loops hold whole cycles.
#include "tools/mkdata/music/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

// Computes a set of instrument samples from formulas and fixed noise seeds, with no recorded
// audio. Each voice fills a buffer of doubles frame by frame, shapes it with envelopes, filters or
// harmonic sums, and passes it to MakeSample, which normalises it to 16 bits and attaches the
// playback rate. Sustained voices then get loop points through Loop, while one-shot voices are
// faded to zero before conversion. Oscillator, noise and filter state lives inside each voice, so
// voices don't influence one another. BuildInstruments runs them all and fixes their order, which
// is what the song's instrument numbers rest on.
static const double kTwoPi = 6.283185307179586;
// Used both as the synthesis rate and as the drums' c2spd, so C-4 plays a drum at exactly the
// pitch and length computed here.
static const double kDrumRate = 44100.0;
static const double kMiddleC = 261.6255653005986;

// xorshift32: the same noise in every build, independent of the C library.
struct Noise {
    // Must start nonzero: xorshift maps 0 to 0, and NextNoise would then return -1 forever.
    uint32_t state;
};

static double NextNoise(Noise &n)
{
    uint32_t x = n.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    n.state = x;
    // The state runs from 1 to 2^32 - 1, so the result lies strictly between -1 and 1.
    return double(x) / 2147483648.0 - 1.0;
}

// Topology-preserving state-variable filter: low, band and high pass from one state.
struct Svf {
    // g is the warped cutoff and k the damping (1/q); a1 to a3 are the solved feedback equations,
    // fixed once by MakeSvf. ic1 and ic2 are the two integrator memories that RunSvf carries from
    // frame to frame, so each signal path needs its own Svf.
    double g, k, a1, a2, a3;
    double ic1 = 0, ic2 = 0;
};

static Svf MakeSvf(double cutoff, double q, double rate)
{
    Svf f;
    // tan has a pole at half the sample rate; the clamp keeps the cutoff below it, at 21609 Hz for
    // a rate of 44100.
    f.g = std::tan(M_PI * std::min(cutoff, rate * 0.49) / rate);
    f.k = 1.0 / q;
    f.a1 = 1.0 / (1.0 + f.g * (f.g + f.k));
    f.a2 = f.g * f.a1;
    f.a3 = f.g * f.a2;
    return f;
}

struct SvfOut {
    double low, band, high;
};

static SvfOut RunSvf(Svf &f, double x)
{
    // Solves both integrators for the current frame without a delay in the feedback loop, then
    // advances their memories. Call it once per frame, in order. The band output peaks at a gain
    // of q at the cutoff, not at 1.
    double v3 = x - f.ic2;
    double v1 = f.a1 * f.ic1 + f.a2 * v3;
    double v2 = f.ic2 + f.a2 * f.ic1 + f.a3 * v3;
    f.ic1 = 2 * v1 - f.ic1;
    f.ic2 = 2 * v2 - f.ic2;
    return {v2, v1, x - f.k * v1 - v2};
}

// Scales to the given peak (of full scale) and converts to 16 bits.
static std::vector<int16_t> ToPcm(const std::vector<double> &x, double peak)
{
    // The tiny floor avoids a division by zero when the buffer is silent.
    double m = 1e-12;
    for (double v : x)
        m = std::max(m, std::fabs(v));
    std::vector<int16_t> pcm(x.size());
    // Dividing by the largest magnitude makes overflow impossible: with peak 0.92 the loudest
    // frame becomes about 30146. It also means that overall gain factors in a voice don't matter,
    // only the balance between its parts.
    for (size_t i = 0; i < x.size(); i++)
        pcm[i] = int16_t(std::lround(x[i] / m * peak * 32767.0));
    return pcm;
}

static S3mSample MakeSample(const char *name, const char *file, const std::vector<double> &x,
                            uint32_t c2spd, uint8_t volume)
{
    S3mSample s;
    s.name = name;
    s.fileName = file;
    s.pcm = ToPcm(x, 0.92);
    s.c2spd = c2spd;
    s.volume = volume;
    return s;
}

static void Loop(S3mSample &s, size_t start, size_t end)
{
    // Both points are in frames, with end exclusive. The end may equal the sample length but not
    // exceed it, or WriteS3m refuses the whole song.
    s.loop = true;
    s.loopStart = uint32_t(start);
    s.loopEnd = uint32_t(end);
}

// Softly rounds peaks, the way an overdriven drum channel does.
static double Saturate(double x, double drive)
{
    // Dividing by tanh(drive) maps an input of 1 back to 1, so drive changes the curvature rather
    // than the ceiling. Quiet input is raised: with drive 1.8 the gain near zero is about 1.9.
    return std::tanh(x * drive) / std::tanh(drive);
}

// Gentle fade over the last few milliseconds so one-shot samples end at zero.
static void FadeTail(std::vector<double> &x, size_t frames)
{
    // Without this clamp the index below would wrap for a buffer shorter than the fade.
    frames = std::min(frames, x.size());
    // i counts back from the end, so the last frame is multiplied by exactly 0.
    for (size_t i = 0; i < frames; i++)
        x[x.size() - 1 - i] *= double(i) / double(frames);
}

static S3mSample Kick()
{
    size_t n = size_t(kDrumRate * 0.5);
    std::vector<double> x(n);
    Noise rng{0x4B1C4B1Cu};
    Svf click = MakeSvf(3000, 0.7, kDrumRate);
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        double t = double(i) / kDrumRate;
        // The pitch drops from 47 + 130 + 90 = 267 Hz towards 47 Hz. Because it changes every
        // frame, the phase is summed up step by step; sin(2 * pi * f * t) would give the wrong
        // pitch during the sweep.
        double f = 47 + 130 * std::exp(-t / 0.032) + 90 * std::exp(-t / 0.005);
        phase += kTwoPi * f / kDrumRate;
        double attack = std::min(1.0, t / 0.0015);
        // The linear factor reaches zero at 0.5 s, the length of the buffer, since the exponential
        // alone would still be at about 17% there.
        double body = std::sin(phase) * attack * std::exp(-t / 0.28) * (1.0 - t / 0.5);
        double c = RunSvf(click, NextNoise(rng)).low * std::exp(-t / 0.002) * 0.5;
        x[i] = Saturate(body + c, 1.8);
    }
    FadeTail(x, 200);
    return MakeSample("kick", "KICK.RAW", x, uint32_t(kDrumRate), 64);
}

static S3mSample Snare()
{
    size_t n = size_t(kDrumRate * 0.32);
    std::vector<double> x(n);
    Noise rng{0x53A4E001u};
    Svf hp = MakeSvf(1400, 0.6, kDrumRate);
    Svf lp = MakeSvf(9000, 0.7, kDrumRate);
    double p1 = 0, p2 = 0;
    for (size_t i = 0; i < n; i++) {
        double t = double(i) / kDrumRate;
        // Two tones form the drum's body: one falls from 255 to 185 Hz, the other stays at 330 Hz
        // and dies sooner.
        p1 += kTwoPi * (185 + 70 * std::exp(-t / 0.012)) / kDrumRate;
        p2 += kTwoPi * 330 / kDrumRate;
        double tone = 0.75 * std::sin(p1) * std::exp(-t / 0.05) + 0.3 * std::sin(p2) * std::exp(-t / 0.03);
        // High-pass and low-pass in series leave roughly 1.4 to 9 kHz.
        double nz = RunSvf(lp, RunSvf(hp, NextNoise(rng)).high).low;
        double noise = nz * (0.9 * std::exp(-t / 0.11) + 0.25 * std::exp(-t / 0.01));
        x[i] = Saturate((tone + noise) * std::min(1.0, t / 0.0008), 2.6);
    }
    FadeTail(x, 300);
    return MakeSample("snare", "SNARE.RAW", x, uint32_t(kDrumRate), 64);
}

static S3mSample Clap()
{
    size_t n = size_t(kDrumRate * 0.4);
    std::vector<double> x(n);
    Noise rng{0xC1A9C1A9u};
    Svf bp = MakeSvf(1200, 1.4, kDrumRate);
    Svf hp = MakeSvf(600, 0.7, kDrumRate);
    for (size_t i = 0; i < n; i++) {
        double t = double(i) / kDrumRate;
        double env = 0;
        for (int b = 0; b < 3; b++) {
            // Three bursts start at 0, 11 and 22 ms. Each has decayed to about 4% when the next
            // begins, so they stay distinct; the longer tail below starts together with the third.
            double d = t - b * 0.011;
            // Before its start a burst must be skipped, as a negative d would make the exponential
            // grow above 1.
            if (d >= 0)
                env += std::exp(-d / 0.0035);
        }
        if (t > 0.022)
            env += 0.8 * std::exp(-(t - 0.022) / 0.1);
        double nz = RunSvf(hp, RunSvf(bp, NextNoise(rng)).band).high;
        x[i] = nz * env;
    }
    FadeTail(x, 300);
    return MakeSample("clap", "CLAP.RAW", x, uint32_t(kDrumRate), 64);
}

// Six detuned squares, the classic metallic cymbal source, plus noise; band-limited by
// the filters that follow.
static std::vector<double> Metal(size_t n, double scale, double noiseMix, uint32_t seed,
                                 double lowCut, double decay, double tail)
{
    static const double freqs[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    std::vector<double> x(n);
    Noise rng{seed};
    Svf bp = MakeSvf(9000, 0.9, kDrumRate);
    Svf hp1 = MakeSvf(lowCut, 0.7, kDrumRate);
    Svf hp2 = MakeSvf(lowCut, 0.7, kDrumRate);
    // Phases are counted in cycles, not radians, and wrapped to 0..1 so that the comparison with
    // 0.5 yields a square wave. The staggered starts keep the squares from switching in step.
    double phase[6] = {0.1, 0.37, 0.61, 0.23, 0.83, 0.47};
    for (size_t i = 0; i < n; i++) {
        double t = double(i) / kDrumRate;
        double m = 0;
        for (int k = 0; k < 6; k++) {
            phase[k] += freqs[k] * scale / kDrumRate;
            phase[k] -= std::floor(phase[k]);
            m += phase[k] < 0.5 ? 1.0 : -1.0;
        }
        double s = m / 6.0 * (1.0 - noiseMix) + NextNoise(rng) * noiseMix;
        s = RunSvf(bp, s).band + 0.4 * s;
        // Two identical high-passes in series double the slope below lowCut.
        s = RunSvf(hp2, RunSvf(hp1, s).high).high;
        double env = std::exp(-t / decay);
        // A tail of 0 selects the single decay and avoids dividing by zero. Otherwise a fast and a
        // slow decay are mixed 65 to 35; for the crash, at 0.9 s almost only the slow part is
        // left, at about 0.13.
        if (tail > 0)
            env = 0.65 * std::exp(-t / decay) + 0.35 * std::exp(-t / tail);
        x[i] = s * env * std::min(1.0, t / 0.0005);
    }
    FadeTail(x, 400);
    return x;
}

static S3mSample ClosedHat()
{
    std::vector<double> x = Metal(size_t(kDrumRate * 0.12), 1.0, 0.35, 0x11A70001u, 5000, 0.045, 0);
    return MakeSample("closed hat", "CHAT.RAW", x, uint32_t(kDrumRate), 64);
}

static S3mSample OpenHat()
{
    std::vector<double> x = Metal(size_t(kDrumRate * 0.6), 1.0, 0.35, 0x0BE7A7u, 6500, 0.05, 0.22);
    return MakeSample("open hat", "OHAT.RAW", x, uint32_t(kDrumRate), 64);
}

static S3mSample Crash()
{
    std::vector<double> x = Metal(size_t(kDrumRate * 2.6), 1.7, 0.55, 0xC8A5C8A5u, 3500, 0.12, 0.9);
    return MakeSample("crash", "CRASH.RAW", x, uint32_t(kDrumRate), 64);
}

static S3mSample Tom()
{
    size_t n = size_t(kDrumRate * 0.55);
    std::vector<double> x(n);
    Noise rng{0x70307030u};
    Svf lp = MakeSvf(2500, 0.7, kDrumRate);
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        double t = double(i) / kDrumRate;
        phase += kTwoPi * (98 + 60 * std::exp(-t / 0.06)) / kDrumRate;
        double body = (std::sin(phase) + 0.2 * std::sin(2 * phase)) * std::exp(-t / 0.22);
        double hit = RunSvf(lp, NextNoise(rng)).low * std::exp(-t / 0.006) * 0.6;
        x[i] = Saturate((body + hit) * std::min(1.0, t / 0.001), 1.3);
    }
    FadeTail(x, 300);
    return MakeSample("tom", "TOM.RAW", x, uint32_t(kDrumRate), 64);
}

// Band noise that loops without a seam: the filter runs over the buffer twice and the
// second pass, whose state wraps around, is kept.
static S3mSample NoiseSweep()
{
    size_t n = 32768;
    std::vector<double> raw(n), x(n);
    // The noise is stored first because both filter passes must read identical input for the seam
    // to close. No envelope or FadeTail follows, as either would be heard at every loop.
    Noise rng{0x5EE95EE9u};
    for (double &v : raw)
        v = NextNoise(rng);
    Svf bp = MakeSvf(2000, 0.8, kDrumRate);
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < n; i++)
            x[i] = RunSvf(bp, raw[i]).band;
    S3mSample s = MakeSample("noise sweep", "NOISE.RAW", x, uint32_t(kDrumRate), 64);
    Loop(s, 0, n);
    return s;
}

// Additive band-limited tone: harmonic h of a waveform with `period` frames, its amplitude
// given per frame by `amp(h, frame)`; `cycles` whole cycles of the base period fit the
// output exactly when phase continuity matters.
template <typename Amp>
static void AddHarmonics(std::vector<double> &x, double cyclesPerFrame, int harmonics, Amp amp,
                         double phase0)
{
    // Multiplying phase0 by h shifts all harmonics by the same time, so the wave keeps its shape.
    // cyclesPerFrame * harmonics must stay below 0.5 or the top harmonics alias: the bass reaches
    // 60 / 128 = 0.47, the pluck 28 / 64 = 0.44.
    for (int h = 1; h <= harmonics; h++) {
        double w = kTwoPi * cyclesPerFrame * h;
        for (size_t i = 0; i < x.size(); i++) {
            double a = amp(h, i);
            if (a != 0)
                x[i] += a * std::sin(w * double(i) + phase0 * h);
        }
    }
}

static uint32_t TunedRate(int period)
{
    // Playing `period` frames per cycle at this rate sounds middle C on C-4: a period of 64 gives
    // 16744 Hz, 128 gives 33488 Hz.
    return uint32_t(std::lround(kMiddleC * period));
}

static S3mSample Bass()
{
    const int period = 128;
    // The sweep ends at frame 1280, well before the loop starts at 4096, and the loop holds four
    // whole periods; its end therefore joins its start in both phase and timbre.
    const size_t attack = 32 * period;
    const size_t sweep = 10 * period;  // short: a bright bite, then out of the pads' way
    const size_t loop = 4 * period;
    std::vector<double> x(attack + loop, 0.0);
    // The cutoff, counted in harmonics so it follows the note, closes over the sweep and
    // stays put inside the loop.
    auto cutoff = [&](size_t i) {
        if (i >= sweep)
            return 3.2;
        double u = 1.0 - double(i) / double(sweep);
        // Starts at harmonic 25.2 and falls cubically: halfway through the sweep it is already
        // down to 3.2 + 22 / 8 = 5.95.
        return 3.2 + 22.0 * u * u * u;
    };
    auto amp = [&](int h, size_t i) {
        double c = cutoff(i);
        double r = h / c;
        // A low-pass curve, about 0.71 at the cutoff, plus a resonant bump around it; the division
        // by h supplies the sawtooth spectrum.
        double gain = 1.0 / std::sqrt(1.0 + r * r * r * r * r * r);
        double res = 0.5 * std::exp(-(h - c) * (h - c) / 2.0);
        return (gain + res) / h;
    };
    AddHarmonics(x, 1.0 / period, 60, amp, 0.0);
    // A sine on the fundamental keeps the low end firm as the filter closes.
    for (size_t i = 0; i < x.size(); i++)
        x[i] += 0.6 * std::sin(kTwoPi * double(i) / period);
    for (size_t i = 0; i < 48 && i < x.size(); i++)
        x[i] *= double(i) / 48.0;
    S3mSample s = MakeSample("bass", "BASS.RAW", x, TunedRate(period), 64);
    Loop(s, attack, attack + loop);
    return s;
}

static S3mSample Lead()
{
    const int period = 64;
    const size_t onset = 2048;
    const size_t loop = 64 * 256;  // 256 and 257 cycles: a slow, whole-cycle chorus
    std::vector<double> x(onset + loop, 0.0);
    const double duty = 0.3;
    for (int h = 1; h <= 18; h++) {
        // The sine term gives the spectrum of a pulse wave with 30% duty, in which harmonic 10
        // vanishes; the root rolls off the harmonics above about 12.
        double a = std::sin(M_PI * h * duty) / h / std::sqrt(1.0 + std::pow(h / 12.0, 4));
        double w1 = kTwoPi * 256.0 / double(loop) * h;
        double w2 = kTwoPi * 257.0 / double(loop) * h;
        for (size_t i = 0; i < x.size(); i++) {
            // Time is counted from the loop start and is negative during the onset. Both
            // oscillators complete whole cycles in the loop, so the chorus beats once per pass,
            // about 0.98 s at C-4.
            double t = double(i) - double(onset);
            x[i] += a * (std::sin(w1 * t) + 0.55 * std::sin(w2 * t + 1.3 * h));
        }
    }
    for (size_t i = 0; i < 64; i++)
        x[i] *= double(i) / 64.0;
    S3mSample s = MakeSample("lead", "LEAD.RAW", x, TunedRate(period), 64);
    Loop(s, onset, onset + loop);
    return s;
}

static S3mSample Pad()
{
    const int period = 64;
    const size_t attack = 6144;
    const size_t loop = 32768;  // 512 cycles of the base period
    std::vector<double> x(attack + loop, 0.0);
    // Cycles per loop, which must stay whole numbers or the loop clicks. The outer pair lies about
    // 10 cents from the centre.
    static const double cycles[5] = {509, 511, 512, 513, 515};
    static const double weight[5] = {0.7, 0.9, 1.0, 0.9, 0.7};
    for (int o = 0; o < 5; o++) {
        for (int h = 1; h <= 26; h++) {
            double r = h / 9.0;
            // A thin low end: the fundamental and the second harmonic held back, so the
            // chord reads from its upper partials and leaves the low mids to the bass.
            double thin = h == 1 ? 0.12 : h == 2 ? 0.45 : 1.0;
            double a = thin * weight[o] / h / std::sqrt(1.0 + r * r * r * r);
            double w = kTwoPi * cycles[o] / double(loop) * h;
            // Scattered phases keep the oscillators from starting aligned in one sharp peak; being
            // constant, they don't disturb the loop.
            double ph = 0.7 * o * h + 0.3 * o;
            for (size_t i = 0; i < x.size(); i++)
                x[i] += a * std::sin(w * (double(i) - double(attack)) + ph);
        }
    }
    // The raised-cosine fade-in ends where the loop begins, about 0.37 s in at C-4, so the looped
    // part keeps a steady level.
    for (size_t i = 0; i < attack; i++) {
        double u = double(i) / double(attack);
        x[i] *= 0.5 - 0.5 * std::cos(M_PI * u);
    }
    S3mSample s = MakeSample("pad", "PAD.RAW", x, TunedRate(period), 64);
    Loop(s, attack, attack + loop);
    return s;
}

static S3mSample Pluck()
{
    const int period = 64;
    const double rate = TunedRate(period);
    std::vector<double> x(size_t(rate * 1.1), 0.0);
    auto amp = [&](int h, size_t i) {
        double t = double(i) / rate;
        // Higher harmonics die faster, as on a plucked string: the decay rate is 2.95 per second
        // for h = 1 but 31.3 for h = 16.
        double a = 1.0 / std::pow(h, 1.1) * std::exp(-t * (2.5 + 0.45 * std::pow(h, 1.5)));
        // This ramp starts at 0 and hides the step that the nonzero starting phase of 0.4 would
        // cause.
        return a * std::min(1.0, t / 0.0008);
    };
    AddHarmonics(x, 1.0 / period, 28, amp, 0.4);
    FadeTail(x, 400);
    return MakeSample("pluck", "PLUCK.RAW", x, TunedRate(period), 64);
}

// Two-operator FM: modulator at `ratio` times the carrier, its index decaying.
static std::vector<double> Fm(double seconds, double ratio, double index0, double index1,
                              double indexDecay, double decay, double tine)
{
    const int period = 64;
    const double rate = TunedRate(period);
    const double f = rate / period;
    std::vector<double> x(size_t(rate * seconds));
    for (size_t i = 0; i < x.size(); i++) {
        double t = double(i) / rate;
        // The index falls from index0 + index1 to index1, so the tone starts bright and mellows:
        // 1.85 to 0.25 for the piano, 2.3 to 0.3 for the bell.
        double index = index1 + index0 * std::exp(-t / indexDecay);
        double m = std::sin(kTwoPi * f * ratio * t);
        double c = std::sin(kTwoPi * f * t + index * m);
        // A brief overtone at seven times the carrier colours the strike; a tine of 0 turns it
        // off, as the bell does.
        double tn = tine * std::sin(kTwoPi * f * 7.0 * t) * std::exp(-t / 0.05);
        x[i] = (c + tn) * std::exp(-t / decay) * std::min(1.0, t / 0.002);
    }
    FadeTail(x, 600);
    return x;
}

static S3mSample Piano()
{
    std::vector<double> x = Fm(2.4, 1.0, 1.6, 0.25, 0.35, 0.9, 0.25);
    return MakeSample("electric piano", "EPIANO.RAW", x, TunedRate(64), 64);
}

static S3mSample Bell()
{
    std::vector<double> x = Fm(2.6, 3.0, 2.0, 0.3, 0.5, 0.8, 0.0);
    return MakeSample("bell", "BELL.RAW", x, TunedRate(64), 64);
}

// Replaces the contents of `samples`. Cells name an instrument by its 1-based position, so Kick is
// 1 and Bell is 14; inserting or reordering entries renumbers those after them, while appending at
// the end is harmless to existing numbers.
void BuildInstruments(std::vector<S3mSample> &samples)
{
    samples.clear();
    samples.push_back(Kick());
    samples.push_back(Snare());
    samples.push_back(Clap());
    samples.push_back(ClosedHat());
    samples.push_back(OpenHat());
    samples.push_back(Crash());
    samples.push_back(Tom());
    samples.push_back(NoiseSweep());
    samples.push_back(Bass());
    samples.push_back(Lead());
    samples.push_back(Pad());
    samples.push_back(Pluck());
    samples.push_back(Piano());
    samples.push_back(Bell());
}
