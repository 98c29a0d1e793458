// The demo's module as a listener and a producer judge it: the balance of its parts, the
// low-mid band, the climax, the ending, the accents where the script fires, and in the pattern
// data its groove, repeats, harmony and intervals. One measuring pass fills a table of
// figures; one table of targets checks them.
//
// Loudness is K-weighted and gated as broadcast meters do (ITU-R BS.1770: 400 ms blocks, 75%
// overlap, absolute gate -70 LUFS, relative gate -10 LU). Parts are rendered on their own by
// muting every other channel in libopenmpt.
#include "tools/mkdata/music/music.h"

#include "core/timeline.h"
#include "script/script.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const int kRate = 44100;
const int kSlice = 441;             // 10 ms
const int kSlicesPerRow = 12;       // a row at speed 6, tempo 125 lasts 0.12 s
const int kRows = 64;

// Module orders of the sections of the arrangement.
struct Section {
    const char *name;
    int first, last;
    bool full;  // bass, pads and arpeggio all play
};
const Section kSections[] = {
    {"opening", 0, 2, false},  {"drop", 3, 3, false},         {"theme A", 4, 8, true},
    {"drive", 9, 11, true},    {"theme B", 12, 22, true},     {"break", 23, 27, false},
    {"second theme", 28, 30, true}, {"calm", 31, 32, false}, {"ambient", 33, 34, false},
    {"climax", 35, 38, true},  {"breakdown", 39, 39, false},  {"outro", 40, 47, true},
    {"final chord", 48, 48, false},
};

const Section &SectionNamed(const char *name)
{
    for (const Section &s : kSections)
        if (std::strcmp(s.name, name) == 0)
            return s;
    return kSections[0];
}

// ---- Signal measures ---------------------------------------------------------------------

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
};

double Run(Biquad &f, double x)
{
    double y = f.b0 * x + f.z1;
    f.z1 = f.b1 * x - f.a1 * y + f.z2;
    f.z2 = f.b2 * x - f.a2 * y;
    return y;
}

Biquad Normalised(double b0, double b1, double b2, double a0, double a1, double a2)
{
    return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The two stages of the K-weighting, for any sample rate.
Biquad KShelf()
{
    double a = std::pow(10.0, 3.999843853973347 / 40.0);
    double w = 2 * M_PI * 1681.974450955533 / kRate;
    double alpha = std::sin(w) / (2 * 0.7071752369554196);
    double c = std::cos(w), s = 2 * std::sqrt(a) * alpha;
    return Normalised(a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c),
                      a * ((a + 1) + (a - 1) * c - s), (a + 1) - (a - 1) * c + s,
                      2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - s);
}

Biquad HighPass(double f, double q)
{
    double w = 2 * M_PI * f / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return Normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad LowPass(double f, double q)
{
    double w = 2 * M_PI * f / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return Normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

double Db(double power)
{
    return 10 * std::log10(power + 1e-20);
}

// One render, kept as 10 ms slices: K-weighted power (both channels summed, as loudness
// wants), power in the 250-500 Hz band, and the sample peak.
struct Render {
    std::vector<float> k, band, peak;
    double truePeak = 0;
};

// Peak between samples: a 4x windowed-sinc interpolation, evaluated only around loud samples.
struct TruePeak {
    static const int kTaps = 32;
    float history[2][kTaps] = {};
    int at = 0;
    double value = 0;

    void Push(float l, float r)
    {
        history[0][at] = l;
        history[1][at] = r;
        at = (at + 1) % kTaps;
        for (int ch = 0; ch < 2; ch++) {
            float centre = history[ch][(at + kTaps / 2) % kTaps];
            value = std::max(value, double(std::fabs(centre)));
            if (std::fabs(centre) < 0.5f)
                continue;
            for (int phase = 1; phase < 4; phase++) {
                double pos = kTaps / 2 + phase / 4.0, sum = 0;
                for (int i = 0; i < kTaps; i++) {
                    double d = pos - i;
                    double window = 0.5 + 0.5 * std::cos(M_PI * d / (kTaps / 2));
                    sum += history[ch][(at + i) % kTaps] * std::sin(M_PI * d) / (M_PI * d) * window;
                }
                value = std::max(value, std::fabs(sum));
            }
        }
    }
};

// Renders the whole module with only `channels` (a bit mask) audible.
Render RenderChannels(const std::vector<uint8_t> &bytes, uint32_t channels, bool wantTruePeak)
{
    Render out;
    openmpt_module_ext *ext = openmpt_module_ext_create_from_memory(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!ext)
        return out;
    openmpt_module *mod = openmpt_module_ext_get_module(ext);
    openmpt_module_ext_interface_interactive interactive{};
    openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &interactive,
                                     sizeof interactive);
    for (int ch = 0; ch < openmpt_module_get_num_channels(mod); ch++)
        interactive.set_channel_mute_status(ext, ch, (channels >> ch) & 1 ? 0 : 1);

    Biquad k[2][2] = {{KShelf(), HighPass(38.13547087602444, 0.5003270373238773)},
                      {KShelf(), HighPass(38.13547087602444, 0.5003270373238773)}};
    // Eighth-order Butterworth edges, steep enough that a tone an octave out lies clear.
    const double q[4] = {0.5098, 0.6013, 0.9000, 2.5629};
    Biquad band[2][8];
    for (auto &b : band)
        for (int i = 0; i < 4; i++) {
            b[i] = HighPass(250, q[i]);
            b[4 + i] = LowPass(500, q[i]);
        }
    TruePeak tp;
    std::vector<float> left(kSlice), right(kSlice);
    for (;;) {
        size_t n = openmpt_module_read_float_stereo(mod, kRate, kSlice, left.data(), right.data());
        if (n == 0)
            break;
        double kp = 0, bp = 0, peak = 0;
        for (size_t i = 0; i < n; i++) {
            float s[2] = {left[i], right[i]};
            for (int ch = 0; ch < 2; ch++) {
                double y = Run(k[ch][1], Run(k[ch][0], s[ch]));
                kp += y * y;
                double b = s[ch];
                for (Biquad &f : band[ch])
                    b = Run(f, b);
                bp += b * b;
                peak = std::max(peak, double(std::fabs(s[ch])));
            }
            if (wantTruePeak)
                tp.Push(s[0], s[1]);
        }
        out.k.push_back(float(kp / kSlice));
        out.band.push_back(float(bp / kSlice / 2));
        out.peak.push_back(float(peak));
    }
    out.truePeak = tp.value;
    openmpt_module_ext_destroy(ext);
    return out;
}

size_t SliceOf(int order, int row)
{
    return size_t(order * kRows + row) * kSlicesPerRow;
}

// Gated loudness (LUFS) of the slices [from, to).
double Loudness(const std::vector<float> &k, size_t from, size_t to)
{
    to = std::min(to, k.size());
    std::vector<double> blocks;
    for (size_t b = from; b + 40 <= to; b += 10) {
        double sum = 0;
        for (size_t i = b; i < b + 40; i++)
            sum += k[i];
        blocks.push_back(sum / 40);
    }
    double gate = std::pow(10.0, (-70 + 0.691) / 10), sum = 0;
    int n = 0;
    for (double z : blocks)
        if (z > gate) {
            sum += z;
            n++;
        }
    if (n == 0)
        return -100;
    gate = sum / n * 0.1;
    sum = 0;
    n = 0;
    for (double z : blocks)
        if (z > gate) {
            sum += z;
            n++;
        }
    return -0.691 + Db(sum / n);
}

double SectionLoudness(const std::vector<float> &k, const Section &s)
{
    return Loudness(k, SliceOf(s.first, 0), SliceOf(s.last + 1, 0));
}

// Loudness range: spread of 3 s short-term loudness, 10th to 95th percentile.
double LoudnessRange(const std::vector<float> &k)
{
    std::vector<double> st;
    for (size_t b = 0; b + 300 <= k.size(); b += 10) {
        double sum = 0;
        for (size_t i = b; i < b + 300; i++)
            sum += k[i];
        st.push_back(-0.691 + Db(sum / 300));
    }
    double sum = 0;
    int n = 0;
    for (double l : st)
        if (l > -70) {
            sum += std::pow(10.0, l / 10);
            n++;
        }
    double gate = Db(sum / n) - 20;
    std::vector<double> kept;
    for (double l : st)
        if (l > -70 && l > gate)
            kept.push_back(l);
    std::sort(kept.begin(), kept.end());
    return kept[size_t(kept.size() * 0.95)] - kept[size_t(kept.size() * 0.10)];
}

// ---- Pattern data ------------------------------------------------------------------------

struct Cell {
    int note = 0;  // libopenmpt numbering: 1 = C-0, 254/255 cut and off
    int instrument = 0, volume = -1;
    char effect = 0;
    int param = 0;
};

struct Song {
    int orders = 0, channels = 0;
    std::vector<Cell> cells;  // orders x rows x channels, in play order
    std::map<std::string, int> instrument;  // sample name -> number
    const Cell &At(int order, int row, int ch) const
    {
        return cells[(size_t(order) * kRows + size_t(row)) * size_t(channels) + size_t(ch)];
    }
};

Song ReadSong(openmpt_module *mod)
{
    Song s;
    s.orders = openmpt_module_get_num_orders(mod);
    s.channels = openmpt_module_get_num_channels(mod);
    for (int o = 0; o < s.orders; o++) {
        int p = openmpt_module_get_order_pattern(mod, o);
        for (int r = 0; r < kRows; r++)
            for (int ch = 0; ch < s.channels; ch++) {
                Cell c;
                c.note = openmpt_module_get_pattern_row_channel_command(mod, p, r, ch, OPENMPT_MODULE_COMMAND_NOTE);
                c.instrument = openmpt_module_get_pattern_row_channel_command(mod, p, r, ch, OPENMPT_MODULE_COMMAND_INSTRUMENT);
                if (openmpt_module_get_pattern_row_channel_command(mod, p, r, ch, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT))
                    c.volume = openmpt_module_get_pattern_row_channel_command(mod, p, r, ch, OPENMPT_MODULE_COMMAND_VOLUME);
                const char *e = openmpt_module_format_pattern_row_channel_command(mod, p, r, ch, OPENMPT_MODULE_COMMAND_EFFECT);
                c.effect = e && e[0] != '.' && e[0] != ' ' ? e[0] : 0;
                openmpt_free_string(e);
                c.param = openmpt_module_get_pattern_row_channel_command(mod, p, r, ch, OPENMPT_MODULE_COMMAND_PARAMETER);
                s.cells.push_back(c);
            }
    }
    for (int i = 0; i < openmpt_module_get_num_samples(mod); i++) {
        const char *name = openmpt_module_get_sample_name(mod, i);
        s.instrument[name] = i + 1;
        openmpt_free_string(name);
    }
    return s;
}

bool IsNote(int note)
{
    return note >= 1 && note <= 120;
}

// The notes that sound on the tonal channels row by row, as a listener follows them: a note
// holds until a cut, a new note or silence; plucked and struck voices die away after a
// second or so; volume slides fade them.
struct Sounding {
    int midi = -1;
    double volume = 0;
    int rowsLeft = 0;
};

const int kTonal[] = {CH_BASS, CH_LEAD, CH_PAD1, CH_PAD2, CH_PAD3, CH_PAD4, CH_PAD5, CH_PAD6,
                      CH_ARP, CH_KEYS, CH_HARM};

// Calls `at(order, row, notes, chord)` on every row with the MIDI notes sounding there (those
// struck on the row included, those fading over it still at their level before the slide),
// and the part of them that the bass and the pads hold.
template <typename Fn>
void FollowNotes(const Song &s, Fn at)
{
    std::set<int> decaying = {s.instrument.at("pluck"), s.instrument.at("electric piano"),
                              s.instrument.at("bell")};
    Sounding state[CHANNELS];
    for (int o = 0; o < s.orders; o++)
        for (int r = 0; r < kRows; r++) {
            std::vector<int> notes, chord;
            for (int ch : kTonal) {
                const Cell &c = s.At(o, r, ch);
                Sounding &v = state[ch];
                if (c.note >= 254)
                    v = Sounding{};
                if (IsNote(c.note)) {
                    v.midi = c.note - 1;  // S3M C-4 is note 61 in libopenmpt, MIDI 60
                    v.volume = 64;
                    v.rowsLeft = decaying.count(c.instrument) ? 8 : 1 << 30;
                }
                if (c.volume >= 0)
                    v.volume = c.volume;
                if (v.midi >= 0 && v.volume >= 8 && v.rowsLeft > 0)
                {
                    notes.push_back(v.midi);
                    if (ch == CH_BASS || (ch >= CH_PAD1 && ch <= CH_PAD6))
                        chord.push_back(v.midi);
                }
                if (c.effect == 'D') {
                    int up = c.param >> 4, down = c.param & 15;
                    if (down && !up)
                        v.volume = std::max(0.0, v.volume - 5.0 * down);
                    else if (up && !down)
                        v.volume = std::min(64.0, v.volume + 5.0 * up);
                }
                v.rowsLeft--;
            }
            at(o, r, notes, chord);
        }
}

// ---- The figures -------------------------------------------------------------------------

struct Figures {
    std::map<std::string, double> value;
    std::string log;
    std::string notes;  // where a figure falls short: which positions, which sections
};

Figures *Measured = nullptr;

void CollectLog(const char *message, void *user)
{
    static_cast<std::string *>(user)->append(message).append("\n");
}

uint32_t Mask(std::initializer_list<int> channels)
{
    uint32_t m = 0;
    for (int ch : channels)
        m |= 1u << ch;
    return m;
}

void Measure(Figures &f)
{
    std::vector<uint8_t> bytes;
    if (!BuildMusicModule(bytes))
        return;
    openmpt_module *mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), CollectLog, &f.log,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mod)
        return;
    Song song = ReadSong(mod);
    f.value["minutes"] = openmpt_module_get_duration_seconds(mod) / 60;
    openmpt_module_destroy(mod);
    f.value["orders"] = song.orders;

    const uint32_t pads = Mask({CH_PAD1, CH_PAD2, CH_PAD3, CH_PAD4, CH_PAD5, CH_PAD6});
    Render mix = RenderChannels(bytes, ~0u, true);
    Render kick = RenderChannels(bytes, Mask({CH_KICK}), false);
    Render snare = RenderChannels(bytes, Mask({CH_SNARE}), false);
    Render hats = RenderChannels(bytes, Mask({CH_HAT}), false);
    Render bass = RenderChannels(bytes, Mask({CH_BASS}), false);
    Render lead = RenderChannels(bytes, Mask({CH_LEAD}), false);
    Render pad = RenderChannels(bytes, pads, false);
    Render arp = RenderChannels(bytes, Mask({CH_ARP, CH_ARP_ECHO}), false);

    // The whole piece.
    f.value["integrated LUFS"] = Loudness(mix.k, 0, mix.k.size());
    f.value["loudness range LU"] = LoudnessRange(mix.k);
    f.value["true peak dBFS"] = 20 * std::log10(mix.truePeak + 1e-12);

    // The ending: the demo stops when order 48 reaches row 32.
    size_t end = SliceOf(MUSIC_ORDERS - 1, 32);
    double tail = 0, before = 0;
    for (size_t i = end - 10; i < end; i++)
        tail = std::max(tail, double(mix.peak[i]));
    for (size_t i = end - 60; i < end - 50; i++)
        before = std::max(before, double(mix.peak[i]));
    f.value["ending: last 100 ms peak dBFS"] = 20 * std::log10(tail + 1e-12);
    f.value["ending: 500 ms before dBFS"] = 20 * std::log10(before + 1e-12);
    // Largest fall from one 100 ms window to the next over the last chord, while it is still
    // clearly audible (a fade's last steps into silence are not a cut).
    double step = 0;
    for (size_t i = SliceOf(MUSIC_ORDERS - 1, 1); i + 20 <= end; i += 10) {
        double a = 0, b = 0;
        for (size_t j = 0; j < 10; j++) {
            a += mix.k[i + j];
            b += mix.k[i + 10 + j];
        }
        if (Db(a / 10) > -45)
            step = std::max(step, Db(a / 10) - std::max(Db(b / 10), -70.0));
    }
    f.value["ending: largest 100 ms fall dB"] = step;

    // Drum balance in theme A (without its bridge): each part against the whole mix.
    Section themeA{"theme A", 4, 7, true};
    double whole = SectionLoudness(mix.k, themeA);
    f.value["theme A: kick LU"] = SectionLoudness(kick.k, themeA) - whole;
    f.value["theme A: snare LU"] = SectionLoudness(snare.k, themeA) - whole;
    f.value["theme A: hats LU"] = SectionLoudness(hats.k, themeA) - whole;
    f.value["theme A: bass LU"] = SectionLoudness(bass.k, themeA) - whole;
    f.value["theme A: lead LU"] = SectionLoudness(lead.k, themeA) - whole;
    f.value["theme A: snare - kick LU"] = f.value["theme A: snare LU"] - f.value["theme A: kick LU"];
    f.value["theme A: lead over kick and bass LU"] =
        f.value["theme A: lead LU"] - std::max(f.value["theme A: kick LU"], f.value["theme A: bass LU"]);

    // The climax against the drive.
    f.value["climax LUFS"] = SectionLoudness(mix.k, SectionNamed("climax"));
    f.value["drive LUFS"] = SectionLoudness(mix.k, SectionNamed("drive"));
    f.value["climax over drive LU"] = f.value["climax LUFS"] - f.value["drive LUFS"];
    // Each key lift prepared: the bass of the last bar before it on the new key's dominant.
    int unprepared = 0;
    for (int o = SectionNamed("climax").first; o < SectionNamed("climax").last; o++) {
        int before = song.At(o, 49, CH_BASS).note, after = song.At(o + 1, 1, CH_BASS).note;
        unprepared += !IsNote(before) || !IsNote(after) || (before - after + 120) % 12 != 7;
    }
    f.value["climax: key lifts without their dominant"] = unprepared;

    // Low-mid masking: 100 ms frames where two of bass, pads and arpeggio are within 6 dB of
    // each other in the 250-500 Hz band, both above -50 dBFS.
    double worstMasking = 0;
    for (const Section &s : kSections) {
        if (!s.full)
            continue;
        int frames = 0, masked = 0;
        for (size_t i = SliceOf(s.first, 0); i + 10 <= SliceOf(s.last + 1, 0); i += 10) {
            double level[3] = {0, 0, 0};
            for (size_t j = i; j < i + 10; j++) {
                level[0] += bass.band[j];
                level[1] += pad.band[j];
                level[2] += arp.band[j];
            }
            bool clash = false;
            for (int a = 0; a < 3; a++)
                for (int b = a + 1; b < 3; b++) {
                    double la = Db(level[a] / 10), lb = Db(level[b] / 10);
                    clash = clash || (la > -50 && lb > -50 && std::fabs(la - lb) < 6);
                }
            frames++;
            masked += clash;
        }
        double share = 100.0 * masked / frames;
        f.notes += std::string("masking ") + s.name + ": " + std::to_string(int(share)) + "%\n";
        worstMasking = std::max(worstMasking, share);
    }
    f.value["low-mid masking, worst section %"] = worstMasking;

    // Accents where the script fires: the first 60 ms of the row against the same window of
    // the two rows before it.
    int lastOrder = 0, lastRow = 0, positions = 0, strong = 0;
    double weakest = 100;
    for (const TimelineEvent &e : TimelineScript)
        if (e.event) {
            lastOrder = e.order;
            lastRow = e.row;
        }
    std::set<std::pair<int, int>> seen;
    for (const TimelineEvent &e : TimelineScript) {
        if (!e.event || (e.order == lastOrder && e.row == lastRow) || !seen.insert({e.order, e.row}).second)
            continue;
        auto window = [&](long row) {
            long at = long(SliceOf(e.order - 1, 0)) + row * kSlicesPerRow;
            double sum = 0;
            for (long i = at; i < at + 6; i++)
                sum += i >= 0 && size_t(i) < mix.k.size() ? mix.k[size_t(i)] : 0;
            return sum / 6;
        };
        double around = 0;
        int n = 0;
        for (int d : {-2, -1})
            if (long(e.order - 1) * kRows + e.row + d >= 0) {
                around += window(e.row + d);
                n++;
            }
        double rise = Db(window(e.row)) - Db(around / n);
        positions++;
        strong += rise >= 5;
        weakest = std::min(weakest, rise);
        if (rise < 5)
            f.notes += "accent " + std::to_string(e.order) + "/" + std::to_string(e.row) + ": " +
                       std::to_string(rise) + " dB\n";
    }
    f.value["script positions"] = positions;
    f.value["script positions without a 5 dB onset"] = positions - strong;
    f.value["weakest script onset dB"] = weakest;

    // Repetition: channel columns whose notes repeat an earlier column of the same channel
    // note for note (levels and effects aside).
    int columns = 0, repeats = 0;
    for (int ch = 0; ch < song.channels; ch++)
        for (int o = 0; o < song.orders; o++) {
            bool any = false;
            for (int r = 0; r < kRows; r++)
                any = any || song.At(o, r, ch).note != 0;
            if (!any)
                continue;
            columns++;
            bool repeat = false;
            for (int p = 0; p < o && !repeat; p++) {
                bool same = true;
                for (int r = 0; r < kRows && same; r++)
                    same = song.At(o, r, ch).note == song.At(p, r, ch).note &&
                           song.At(o, r, ch).instrument == song.At(p, r, ch).instrument;
                repeat = same;
            }
            repeats += repeat;
        }
    f.value["verbatim channel-order repeats %"] = 100.0 * repeats / columns;

    // From the notes that sound: harmony (bass and pads) on the second beat of each bar
    // (rolled chords have settled by then), and harsh intervals (a semitone or minor ninth between any two
    // voices, a tritone over the lowest note) on the strong beats, the first and third of
    // each bar. The downbeat sits on row 1 of the pattern.
    std::vector<std::string> harmony(size_t(song.orders));
    std::vector<std::set<int>> instruments(size_t(song.orders));
    std::vector<int> beats(size_t(song.orders)), harsh(size_t(song.orders));
    FollowNotes(song, [&](int o, int r, const std::vector<int> &notes, const std::vector<int> &chord) {
        if ((r - 1) % 16 == 4) {
            std::set<int> pcs;
            for (int n : chord)
                pcs.insert(n % 12);
            for (int pc : pcs)
                harmony[size_t(o)] += char('a' + pc);
            harmony[size_t(o)] += '|';
        }
        if ((r - 1) % 8 != 0 || notes.size() < 2)
            return;
        beats[size_t(o)]++;
        int low = *std::min_element(notes.begin(), notes.end());
        bool bad = false;
        for (size_t a = 0; a < notes.size(); a++) {
            for (size_t b = a + 1; b < notes.size(); b++) {
                int d = std::abs(notes[a] - notes[b]);
                bad = bad || d % 12 == 1;
            }
            bad = bad || (notes[a] - low == 6 || notes[a] - low == 18);
        }
        harsh[size_t(o)] += bad;
    });
    for (int o = 0; o < song.orders; o++)
        for (int r = 0; r < kRows; r++)
            for (int ch = 0; ch < song.channels; ch++)
                if (IsNote(song.At(o, r, ch).note))
                    instruments[size_t(o)].insert(ch * 100 + song.At(o, r, ch).instrument);
    int longestLoop = 1, longestHarmony = 1, loop = 1, same = 1;
    for (int o = 1; o < song.orders; o++) {
        bool h = harmony[size_t(o)] == harmony[size_t(o - 1)];
        same = h ? same + 1 : 1;
        loop = h && instruments[size_t(o)] == instruments[size_t(o - 1)] ? loop + 1 : 1;
        longestHarmony = std::max(longestHarmony, same);
        longestLoop = std::max(longestLoop, loop);
    }
    f.value["longest loop, harmony and instruments unchanged"] = longestLoop;
    f.value["longest run of one harmony (orders)"] = longestHarmony;
    double worstHarsh = 0;
    for (const Section &s : kSections) {
        int b = 0, h = 0;
        for (int o = s.first; o <= s.last; o++) {
            b += beats[size_t(o)];
            h += harsh[size_t(o)];
        }
        double share = b ? 100.0 * h / b : 0;
        f.notes += std::string("harsh beats ") + s.name + ": " + std::to_string(share) + "%\n";
        worstHarsh = std::max(worstHarsh, share);
    }
    f.value["harsh beats, worst section %"] = worstHarsh;

    // Groove in theme A, the drive and the climax: kick velocities, ghost notes, bars that
    // change within a phrase, shuffled off-beat hats, fills; and no note delay on a script row.
    int kickLevels = 100, ghostOrders = 0, grooveOrders = 0, variedPhrases = 0, offbeats = 0, shuffled = 0;
    for (const char *name : {"theme A", "drive", "climax"}) {
        const Section &s = SectionNamed(name);
        std::set<int> levels;
        for (int o = s.first; o <= s.last; o++) {
            grooveOrders++;
            bool ghost = false;
            std::string bar[4];
            int loudest[CHANNELS] = {};
            for (int r = 0; r < kRows; r++)
                for (int ch : {CH_SNARE, CH_HAT})
                    if (IsNote(song.At(o, r, ch).note))
                        loudest[ch] = std::max(loudest[ch], song.At(o, r, ch).volume >= 0 ? song.At(o, r, ch).volume : 64);
            for (int r = 0; r < kRows; r++) {
                for (int ch : {CH_KICK, CH_SNARE, CH_HAT}) {
                    const Cell &c = song.At(o, r, ch);
                    if (!IsNote(c.note))
                        continue;
                    int vol = c.volume >= 0 ? c.volume : 64;
                    if (ch == CH_KICK)
                        levels.insert(vol);
                    // A ghost note: at most half the level of the loudest on its drum.
                    if (ch != CH_KICK && vol * 2 <= loudest[ch])
                        ghost = true;
                    if (ch == CH_HAT && (r - 1) % 4 != 0) {
                        offbeats++;
                        shuffled += c.effect == 'S' && (c.param >> 4) == 0xD;
                    }
                    if (r >= 1)
                        bar[(r - 1) / 16] += char('A' + ch) + std::to_string(vol) + ",";
                }
            }
            ghostOrders += ghost;
            variedPhrases += bar[1] != bar[0] && bar[3] != bar[2];
        }
        kickLevels = std::min(kickLevels, int(levels.size()));
    }
    f.value["groove: fewest kick velocities in a section"] = kickLevels;
    f.value["groove: orders without ghost notes"] = grooveOrders - ghostOrders;
    f.value["groove: phrases without a varied 2nd and 4th bar"] = grooveOrders - variedPhrases;
    f.value["groove: shuffled off-beat hats %"] = offbeats ? 100.0 * shuffled / offbeats : 0;
    int delayedOnScript = 0;
    for (const TimelineEvent &e : TimelineScript)
        if (e.event && e.order - 1 < song.orders)
            for (int ch = 0; ch < song.channels; ch++) {
                const Cell &c = song.At(e.order - 1, e.row, ch);
                delayedOnScript += c.effect == 'S' && (c.param >> 4) == 0xD;
            }
    f.value["groove: note delays on script rows"] = delayedOnScript;

    // The hook: bars of the lead, its second voice or the keys that state the first bar of
    // the hook again note for note (in any key), and how many of the lead's bars carry accents
    // or slides.
    std::vector<std::string> bars;
    for (int o = 0; o < song.orders; o++)
        for (int b = 0; b < 4; b++)
            for (int ch : {CH_LEAD, CH_KEYS, CH_HARM}) {
                std::string text;
                int first = -1;
                for (int r = 1 + 16 * b; r < 17 + 16 * b && r < kRows; r++) {
                    const Cell &c = song.At(o, r, ch);
                    if (!IsNote(c.note))
                        continue;
                    if (first < 0)
                        first = c.note;
                    text += std::to_string(r - 16 * b) + ":" + std::to_string(c.note - first) + ",";
                }
                bars.push_back(text);
            }
    const std::string hook = bars[size_t(3 * 4 * 3)];  // the lead's first bar at the drop
    f.value["hook bar stated verbatim"] = double(std::count(bars.begin(), bars.end(), hook));
    int slides = 0;
    for (int o = 0; o < song.orders; o++)
        for (int r = 0; r < kRows; r++)
            slides += IsNote(song.At(o, r, CH_LEAD).note) && song.At(o, r, CH_LEAD).effect == 'G';
    f.value["lead: notes reached by a slide"] = slides;

    // The table, for the record.
    for (const auto &[name, v] : f.value)
        std::printf("  %-55s %8.2f\n", name.c_str(), v);
    std::printf("%s", f.notes.c_str());
}

class MusicMix : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!Measured) {
            Measured = new Figures;
            Measure(*Measured);
        }
    }
};

struct Target {
    const char *figure;
    double low, high;
};

// What the module must reach, each figure between its bounds.
const Target kTargets[] = {
    {"orders", 49, 49},
    {"minutes", 5, 7},
    {"true peak dBFS", -100, -1},
    {"ending: last 100 ms peak dBFS", -1000, -60},
    {"ending: largest 100 ms fall dB", 0, 10},
    {"theme A: snare - kick LU", -3, 3},
    {"theme A: hats LU", -14, -12},
    {"theme A: lead over kick and bass LU", 1, 100},
    {"script positions", 45, 45},
    {"script positions without a 5 dB onset", 0, 0},
    {"climax over drive LU", 2.5, 100},
    {"climax: key lifts without their dominant", 0, 0},
    {"harsh beats, worst section %", 0, 3},
    {"low-mid masking, worst section %", 0, 50},
    {"groove: fewest kick velocities in a section", 2, 64},
    {"groove: orders without ghost notes", 0, 0},
    {"groove: phrases without a varied 2nd and 4th bar", 0, 0},
    {"groove: shuffled off-beat hats %", 50, 100},
    {"groove: note delays on script rows", 0, 0},
    {"verbatim channel-order repeats %", 0, 40},
    {"longest run of one harmony (orders)", 1, 4},
    {"hook bar stated verbatim", 0, 4},
    {"lead: notes reached by a slide", 10, 1000},
};

TEST_F(MusicMix, MeetsEveryTarget)
{
    ASSERT_EQ(Measured->log, "");
    for (const Target &t : kTargets) {
        ASSERT_TRUE(Measured->value.count(t.figure)) << t.figure;
        double v = Measured->value[t.figure];
        EXPECT_TRUE(v >= t.low && v <= t.high) << t.figure << " = " << v << ", wanted " << t.low << " .. " << t.high;
    }
}

}  // namespace
