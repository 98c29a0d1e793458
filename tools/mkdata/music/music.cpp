// The arrangement of the demo's module.
//
// The song is written on one long musical time line, 64 rows per four-bar phrase, and then
// cut into 49 patterns one row late: a bar's downbeat lies on pattern row 1, not row 0.
// The demo fires its events one row after a pattern starts (and on row 32), so its flashes
// land on the musical downbeats; the half-bar events on row 32 fall on the sixteenth before
// bar 3, where the drums play an anticipated accent. Row 0 of each pattern holds the last
// sixteenth of the bar before. Every cue is a hit after two empty drum rows.
//
// The piece ends inside the demo: the final chord dies away before the demo stops.
//
// Key: D minor. Tempo 125 at speed 6, four rows to the beat, sixteen to the bar.
#include "tools/mkdata/music/music.h"

#include "tools/mkdata/music/s3m.h"
#include "tools/mkdata/music/synth.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Pan positions 0 (left) .. 15 (right).
const uint8_t kPan[CHANNELS] = {8, 7, 10, 6, 5, 7, 8, 12, 4, 11, 8, 5, 12, 7, 10, 4, 6, 5};

// The mixing desk: every volume written on a channel is scaled by its fader (dB) when the
// patterns are made, so the balance is set in one place.
const double kFaderDb[CHANNELS] = {-2, 0, 6, 0, 0, -4, 2, 0, -3, -3, -3, -3, -3, -3, -2, -1, 0, -3};

const int kBar = 16;
const int kPhrase = 64;
const int kSongRows = MUSIC_ORDERS * kPhrase;

std::vector<S3mCell> Grid;  // musical rows x channels

S3mCell *CellAt(int ch, int t)
{
    if (t < 0 || t >= kSongRows || ch < 0 || ch >= CHANNELS)
        return nullptr;
    return &Grid[size_t(t) * CHANNELS + size_t(ch)];
}

// Musical time of pattern row `row` of order `order`, for events tied to the demo's rows.
int PatternRow(int order, int row)
{
    return order * kPhrase + row - 1;
}

int At(int order, int row = 0)
{
    return order * kPhrase + row;
}

uint8_t NoteValue(int midi)
{
    if (midi < 12)
        midi = 12;
    if (midi > 107)
        midi = 107;
    return S3mNote(midi / 12 - 1, midi % 12);
}

void Play(int ch, int t, int midi, int inst, int vol)
{
    S3mCell *c = CellAt(ch, t);
    if (!c)
        return;
    c->note = NoteValue(midi);
    c->instrument = uint8_t(inst);
    c->volume = uint8_t(vol < 0 ? 0 : vol > 64 ? 64 : vol);
}

void Volume(int ch, int t, int vol)
{
    if (S3mCell *c = CellAt(ch, t))
        c->volume = uint8_t(vol < 0 ? 0 : vol > 64 ? 64 : vol);
}

void Effect(int ch, int t, char cmd, int info)
{
    if (S3mCell *c = CellAt(ch, t)) {
        c->command = S3mCommand(cmd);
        c->info = uint8_t(info);
    }
}

void Cut(int ch, int t)
{
    if (S3mCell *c = CellAt(ch, t)) {
        c->note = S3M_NOTE_CUT;
        c->instrument = 0;
        c->volume = S3M_VOLUME_NONE;
    }
}

// Stops a looped voice at t unless a note starts there anyway.
void Silence(int ch, int t)
{
    S3mCell *c = CellAt(ch, t);
    if (c && c->note == S3M_NOTE_NONE)
        Cut(ch, t);
}

// Ends the melodic lines at t: the lead, its echo a little later, and the second voice.
void EndLines(int t)
{
    Silence(CH_LEAD, t);
    Silence(CH_ECHO, t + 3);
    Silence(CH_HARM, t);
}

// Everything but the drums and the pads stops two rows before t: a short silence that makes
// the next section's first hit land.
void Stop(int t)
{
    for (int ch : {CH_BASS, CH_LEAD, CH_ECHO, CH_HARM, CH_ARP, CH_ARP_ECHO, CH_KEYS}) {
        if (S3mCell *c = CellAt(ch, t - 1))
            *c = S3mCell{};
        Cut(ch, t - 2);
    }
}

// Fades a channel out over `rows` rows from `vol`, one volume step per row.
void FadeOut(int ch, int t, int rows, int vol)
{
    for (int i = 0; i < rows; i++)
        Volume(ch, t + i, vol - (vol * (i + 1)) / rows);
}

void FadeIn(int ch, int t, int rows, int from, int to)
{
    for (int i = 0; i < rows; i++)
        Volume(ch, t + i, from + ((to - from) * (i + 1)) / rows);
}

// ---- Melodies --------------------------------------------------------------------------

struct MelodyNote {
    int start, length, midi;  // midi < 0: rest
};

int ParsePitch(const char *&p)
{
    static const int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    int pc = kLetter[*p - 'A'];
    p++;
    if (*p == '#') {
        pc++;
        p++;
    } else if (*p == 'b') {
        pc--;
        p++;
    }
    int octave = 0;
    while (*p >= '0' && *p <= '9')
        octave = octave * 10 + (*p++ - '0');
    return 12 * (octave + 1) + pc;
}

// "D5/2 F5/2 A5/4 r/4 ..." : pitch (or r for a rest) and length in rows; '|' is ignored.
std::vector<MelodyNote> ParseMelody(const char *text)
{
    std::vector<MelodyNote> out;
    int t = 0;
    const char *p = text;
    while (*p) {
        if (*p == ' ' || *p == '|') {
            p++;
            continue;
        }
        int midi = -1;
        if (*p == 'r')
            p++;
        else
            midi = ParsePitch(p);
        int length = 0;
        if (*p == '/') {
            p++;
            while (*p >= '0' && *p <= '9')
                length = length * 10 + (*p++ - '0');
        }
        out.push_back({t, length, midi});
        t += length;
    }
    return out;
}

struct Voice {
    int ch;
    int inst;
    int vol;
    int vibrato;    // Hxy for held notes, 0 = none
    int echoCh;     // -1 = no echo
    int echoVol;
    int echoDelay;
};

void PlayLine(const Voice &v, int ch, int vol, int delay, int t0, const std::vector<MelodyNote> &line,
              int transpose)
{
    const MelodyNote *prev = nullptr;
    for (const MelodyNote &n : line) {
        int t = t0 + n.start + delay;
        if (n.midi < 0) {
            Cut(ch, t);
            prev = nullptr;
            continue;
        }
        // A singer's phrasing on the sustained voices: a bar's first note leans in, notes
        // off the beat are lighter, and a long note a step or two from the last one is
        // reached by a slide rather than struck.
        int level = vol;
        if (v.vibrato) {
            if (n.start % kBar == 0)
                level = vol + 4;
            else if (n.start % 4 != 0)
                level = vol * 7 / 8;
        }
        Play(ch, t, n.midi + transpose, v.inst, level);
        int step = prev ? std::abs(n.midi - prev->midi) : 0;
        if (v.vibrato && n.length >= 6 && step >= 1 && step <= 4)
            Effect(ch, t, 'G', 0x08);
        prev = &n;
        if (v.vibrato && n.length >= 6)
            for (int r = 3; r < n.length; r++)
                Effect(ch, t + r, 'H', v.vibrato);
        // Held notes ease off a little, as a player's breath or bow would.
        if (n.length >= 8)
            for (int r = 4; r < n.length; r += 4)
                Volume(ch, t + r, vol - vol * r / (n.length * 5));
    }
}

void Melody(const Voice &v, int t0, const char *text, int transpose = 0)
{
    std::vector<MelodyNote> line = ParseMelody(text);
    PlayLine(v, v.ch, v.vol, 0, t0, line, transpose);
    if (v.echoCh >= 0)
        PlayLine(v, v.echoCh, v.echoVol, v.echoDelay, t0, line, transpose);
}

// ---- Harmony ---------------------------------------------------------------------------

struct Chord {
    const char *name;
    int bass;      // root for the bass, octave 2
    int pad[3];    // close voicing around A3..F4, voice-led across the progressions
    int arp[4];    // tones for the arpeggios, D4..D5
};

const Chord kChords[] = {
    {"Dm", 38, {57, 62, 65}, {62, 65, 69, 74}},
    {"Bb", 34, {58, 62, 65}, {62, 65, 70, 74}},
    {"F", 41, {57, 60, 65}, {60, 65, 69, 72}},
    {"C", 36, {55, 60, 64}, {60, 64, 67, 72}},
    {"Gm", 43, {58, 62, 67}, {62, 67, 70, 74}},
    {"A", 33, {57, 61, 64}, {61, 64, 69, 73}},
    {"Am", 33, {57, 60, 64}, {60, 64, 69, 72}},
    {"G", 43, {59, 62, 67}, {62, 67, 71, 74}},
    {"Dm9", 38, {60, 65, 69}, {62, 65, 69, 76}},
    {"Bbmaj7", 34, {57, 62, 65}, {62, 65, 69, 74}},
    {"Am7", 33, {55, 60, 64}, {60, 64, 67, 72}},
    {"Gm7", 43, {58, 62, 65}, {62, 65, 70, 74}},
    {"Csus", 36, {55, 60, 65}, {60, 65, 67, 72}},
    {"D", 38, {57, 62, 66}, {62, 66, 69, 74}},
    {"Asus", 33, {57, 62, 64}, {62, 64, 69, 74}},
    {"Bb7", 34, {56, 62, 65}, {62, 65, 68, 70}},
};

const Chord &ChordNamed(const char *name)
{
    for (const Chord &c : kChords)
        if (std::strcmp(c.name, name) == 0)
            return c;
    return kChords[0];
}

// Four chords, one per bar of a phrase.
struct Progression {
    const char *bar[4];
};

const Progression kThemeA = {{"Dm", "Bb", "F", "C"}};
const Progression kThemeATurn = {{"Dm", "Gm", "F", "C"}};  // theme A's answering phrases
const Progression kThemeB = {{"Gm", "Dm", "Bb", "A"}};
const Progression kThemeBTurn = {{"Gm", "Bb", "Gm", "A"}};  // every other phrase of theme B
const Progression kOutroTurn = {{"Dm", "Bb", "Gm", "C"}};   // the outro's second half
const Progression kDrive = {{"Dm", "Dm", "Bb", "C"}};
const Progression kBridge = {{"Gm", "Bb", "Csus", "A"}};
const Progression kGroove = {{"Dm9", "G", "Dm9", "G"}};
const Progression kGrooveTurn = {{"Dm9", "G", "Bb", "C"}};
const Progression kCalm1 = {{"Bbmaj7", "Am7", "Gm7", "Am7"}};
const Progression kCalm2 = {{"Bbmaj7", "C", "Dm", "Dm"}};
const Progression kAmbient = {{"Dm", "Bb", "Gm", "A"}};
const Progression kBreak = {{"Dm", "Dm", "Dm", "C"}};

int PadBank[3] = {0, 0, 0};     // per voice: which of its two channels sounds
int PadNote[3] = {-1, -1, -1};  // per voice: the note sounding, -1 = silent

int PadChannel(int bank, int voice)
{
    return CH_PAD1 + bank * 3 + voice;
}

int PadVoice(int voice)
{
    return PadChannel(PadBank[voice], voice);
}

// A voice that keeps its note only changes level. A voice that moves releases its old note
// over the two rows before the change, so nothing of the old chord smears across the
// downbeat, and strikes the new one on its other channel, where the pad's slow attack
// swells into the gap.
// `roll` > 0 spreads the chord: each voice that moves enters that many rows after the one
// below it, as a keyboard player rolls a chord.
void PadChord(int t, const Chord &c, int vol, int transpose = 0, bool restrike = false, int roll = 0)
{
    for (int v = 0; v < 3; v++) {
        int note = c.pad[v] + transpose;
        if (PadNote[v] == note && !restrike) {
            Volume(PadVoice(v), t, vol);
            continue;
        }
        if (PadNote[v] >= 0) {
            int ch = PadVoice(v);
            Effect(ch, t - 2, 'D', 0x04);
            Effect(ch, t - 1, 'D', 0x04);
            Silence(ch, t);
        }
        PadBank[v] ^= 1;
        PadNote[v] = note;
        Play(PadVoice(v), t + v * roll, note, INST_PAD, vol);
    }
}

// The pads strike their chords, roll them, or roll them slowly, phrase by phrase.
void PadPhrase(int order, const Progression &p, int vol, int transpose = 0)
{
    for (int b = 0; b < 4; b++)
        PadChord(At(order, b * kBar), ChordNamed(p.bar[b]), vol, transpose, false, order % 3);
}

// A ghost hat in the last bar that moves from phrase to phrase.
void HatGhost(int order, int vol)
{
    int t = At(order, 3 * kBar + 9 + 2 * (order % 3));
    if (CellAt(CH_HAT, t) && CellAt(CH_HAT, t)->note == S3M_NOTE_NONE)
        Play(CH_HAT, t, 60, INST_CLOSED_HAT, vol * 2 / 5);
}

// Ducks the pads under every kick of an order: down on the beat, back up over the beat.
// Rows where a bank is fading out (volume slides) are left alone.
void PumpPads(int order, int vol)
{
    static const int kCurve[4] = {55, 72, 88, 100};
    for (int r = 0; r < kPhrase; r++) {
        int v = vol * kCurve[r % 4] / 100;
        for (int ch = CH_PAD1; ch <= CH_PAD6; ch++) {
            S3mCell *c = CellAt(ch, At(order, r));
            if (c && c->command == 0 && c->note != S3M_NOTE_CUT)
                c->volume = uint8_t(v);
        }
    }
}

void PadRelease(int t, int rows, int vol)
{
    for (int v = 0; v < 3; v++) {
        FadeOut(PadVoice(v), t, rows, vol);
        Cut(PadVoice(v), t + rows);
        PadNote[v] = -1;
    }
}

// Arpeggio over one bar: digits index the chord's tones, 4..7 an octave up; '.' rests.
// Beats (every fourth row) are played a little louder.
void ArpBar(int t, const Chord &c, const char *pattern, int vol, int transpose, bool echo)
{
    for (int i = 0; pattern[i]; i++) {
        char k = pattern[i];
        if (k < '0' || k > '7')
            continue;
        int idx = k - '0';
        // An octave over the chord's tones: the arpeggio sparkles above the low mids, where
        // the bass and the pads live.
        int note = c.arp[idx & 3] + (idx >= 4 ? 24 : 12) + transpose;
        int v = (i % 4 == 0) ? vol : vol * 4 / 5;
        Play(CH_ARP, t + i, note, INST_PLUCK, v);
        if (echo)
            Play(CH_ARP_ECHO, t + i + 3, note, INST_PLUCK, v * 2 / 5);
    }
}

// Every other phrase the arpeggio turns round in its last bar, running down where it ran up.
void ArpPhrase(int order, const Progression &p, const char *pattern, int vol, int transpose = 0,
               bool echo = true)
{
    char turned[kBar + 1] = {};
    int n = int(std::strlen(pattern));
    for (int i = 0; i < n && i < kBar; i++)
        turned[i] = pattern[(n - i) % n];
    for (int b = 0; b < 4; b++)
        ArpBar(At(order, b * kBar), ChordNamed(p.bar[b]), b == 3 && order % 2 ? turned : pattern, vol,
               transpose, echo);
}

// Bass over one bar: R root, O octave up, F fifth, L octave down, '-' stops the note,
// '.' lets it ring.
void BassBar(int t, const Chord &c, const char *rhythm, int vol, int transpose)
{
    for (int i = 0; rhythm[i]; i++) {
        int note = -1;
        switch (rhythm[i]) {
        case 'R': note = c.bass; break;
        case 'O': note = c.bass + 12; break;
        case 'F': note = c.bass + 7; break;
        case 'L': note = c.bass - 12; break;
        case '-': Cut(CH_BASS, t + i); break;
        default: break;
        }
        if (note >= 0)
            Play(CH_BASS, t + i, note + transpose, INST_BASS, (i % 4 == 0) ? vol : vol * 7 / 8);
    }
}

// Every other phrase the bass walks into the next one over the last beat of its last bar.
void BassPhrase(int order, const Progression &p, const char *rhythm, int vol, int transpose = 0)
{
    char walk[kBar + 1] = {};
    std::strncpy(walk, rhythm, kBar);
    if (std::strlen(walk) == size_t(kBar))
        std::memcpy(walk + 12, "FO-.", 4);
    for (int b = 0; b < 4; b++)
        BassBar(At(order, b * kBar), ChordNamed(p.bar[b]), b == 3 && order % 2 ? walk : rhythm, vol, transpose);
}

// ---- Drums -----------------------------------------------------------------------------

// One drum line: 'X' accent, 'x' normal, 'o' ghost, '.' nothing. The pattern repeats to
// fill `rows`.
void Beat(int ch, int inst, int t, int rows, const char *pattern, int vol, int note = 60)
{
    int n = int(std::strlen(pattern));
    for (int i = 0; i < rows; i++) {
        char k = pattern[i % n];
        int v = k == 'X' ? vol : k == 'x' ? vol * 3 / 4 : k == 'o' ? vol * 2 / 5 : -1;
        if (v >= 0)
            Play(ch, t + i, note, inst, v);
    }
}

// Two cymbals, a tone apart, taking turns phrase by phrase.
void Crash(int t, int vol)
{
    Play(CH_CRASH, t, (t / kPhrase) % 2 ? 62 : 60, INST_CRASH, vol);
}

// Toms falling over the last `rows` rows before t (8 or 16).
void TomFill(int t, int rows, int vol)
{
    static const int kPitch[4] = {67, 64, 60, 55};
    for (int i = 0; i < rows; i += 2) {
        int step = (i * 4) / rows;
        Play(CH_PERC, t - rows + i, kPitch[step], INST_TOM, vol - (rows - i));
    }
}

// Snare roll rising to the row before t.
void SnareRoll(int t, int rows, int from, int to)
{
    for (int i = 0; i < rows; i++) {
        int step = rows >= 16 && i < rows / 2 ? 2 : 1;
        if (i % step)
            continue;
        Play(CH_SNARE, t - rows + i, 60, INST_SNARE, from + (to - from) * i / rows);
    }
}

// A short snare pickup in the last beat before t.
void SnareFill(int t, int vol)
{
    Play(CH_SNARE, t - 4, 60, INST_SNARE, vol * 3 / 4);
    Play(CH_SNARE, t - 3, 60, INST_SNARE, vol * 2 / 5);
    Play(CH_SNARE, t - 2, 60, INST_SNARE, vol * 3 / 4);
    Play(CH_SNARE, t - 1, 60, INST_SNARE, vol);
}

// Band noise rising in pitch and level over `rows`, stopping two rows short of t: the
// breath before the hit makes the hit.
void Riser(int t, int rows, int vol)
{
    int start = t - rows;
    Play(CH_CRASH, start, 48, INST_NOISE, 6);
    for (int i = 0; i < rows - 2; i++) {
        Effect(CH_CRASH, start + i, 'F', 0x03);
        if (i > 0) {
            double u = double(i) / (rows - 2);
            Volume(CH_CRASH, start + i, 6 + int((vol - 6) * u * u));
        }
    }
    Cut(CH_CRASH, t - 2);
}

// A heavy hit: kick, crash, low tom and a bass stab together.
void HeavyHit(int t, int transpose = 0)
{
    Play(CH_KICK, t, 60, INST_KICK, 64);
    Crash(t, 60);
    Play(CH_PERC, t, 48, INST_TOM, 60);
    Play(CH_BASS, t, 26 + transpose, INST_BASS, 64);
}

// A light shuffle: the hats on odd sixteenths come one tick late, or, where the hats play
// only eighths, the off-beat eighths do. The row before the half-bar cue stays straight.
void Shuffle(int order)
{
    for (int b = 0; b < 4; b++) {
        int t = At(order, b * kBar);
        auto hat = [&](int i) {
            const S3mCell *c = CellAt(CH_HAT, t + i);
            return c && c->note != S3M_NOTE_NONE;
        };
        bool sixteenths = false;
        for (int i = 1; i < kBar; i += 2)
            sixteenths = sixteenths || hat(i);
        for (int i = 0; i < kBar; i++) {
            bool late = sixteenths ? i % 2 == 1 : i % 4 == 2;
            if (late && b * kBar + i != 31 && hat(i))
                Effect(CH_HAT, t + i, 'S', 0xD1);
        }
    }
}

// Four to the floor as a drummer plays it: beats 1 and 3 pushed, ghost snares and a
// skipped kick in the 2nd bar, a pickup in the 4th; the hats shuffle.
void FourFloor(int order, int kickVol, int snareVol, int hatVol, const char *hats)
{
    static const char *const kKick[4] = {"X...x...X...x...", "X...x...X...x.o.", "X...x...X...x...",
                                         "X...x...X.o.x..."};
    static const char *const kSnare[4] = {"....X.......X...", "....X..o....X..o", "....X.......X...",
                                          "....X..o..o.XoX."};
    // The 2nd bar's skip and the 4th bar's fill change from phrase to phrase.
    static const char *const kKick2[3] = {"X...x...X...x.o.", "X...x..oX...x...", "X.o.x...X...x..."};
    static const char *const kFill[3] = {"....X..o..o.XoX.", "....X.o...X.XXo.", "....X..o.o..XoXo"};
    for (int b = 0; b < 4; b++) {
        int t = At(order, b * kBar);
        Beat(CH_KICK, INST_KICK, t, kBar, b == 1 ? kKick2[order % 3] : kKick[b], kickVol);
        Beat(CH_SNARE, INST_SNARE, t, kBar, b == 3 ? kFill[order % 3] : kSnare[b], snareVol);
        Beat(CH_HAT, INST_CLOSED_HAT, t, kBar, hats, hatVol);
    }
    HatGhost(order, hatVol);
    Shuffle(order);
}

void HalfTime(int order, int kickVol, int snareVol, int hatVol, const char *hats)
{
    int t = At(order);
    // The second half-phrase's kick changes from phrase to phrase.
    static const char *const kLate[3] = {"X.........x.....X.........x...o.", "X.........x.....X.......x.x.....",
                                         "X.........x.....X...x.....x...o."};
    Beat(CH_KICK, INST_KICK, t, kPhrase / 2, kLate[0], kickVol);
    Beat(CH_KICK, INST_KICK, t + kPhrase / 2, kPhrase / 2, kLate[order % 3], kickVol);
    if (snareVol > 0)
        Beat(CH_SNARE, INST_SNARE, t, kPhrase, "........X...............X.......", snareVol);
    if (hats) {
        Beat(CH_HAT, INST_CLOSED_HAT, t, kPhrase, hats, hatVol);
        HatGhost(order, hatVol);
    }
}

// ---- Tunes -----------------------------------------------------------------------------

// Theme A, two phrases over Dm Bb F C.
const char *kThemeA1 =
    "D5/2 F5/2 A5/4 G5/2 F5/2 E5/2 F5/2 | D5/6 r/2 C5/2 D5/2 F5/4 |"
    "C5/2 F5/2 A5/4 C6/4 A5/2 G5/2 | G5/6 A5/2 G5/2 E5/2 C5/4";
const char *kThemeA2 =
    "F5/2 A5/2 D6/4 C6/2 A5/2 G5/2 A5/2 | D6/4 C6/2 Bb5/2 A5/4 F5/4 |"
    "A5/2 G5/2 F5/4 C6/6 A5/2 | G5/8 r/2 E5/2 F5/2 E5/2";
// Theme A's first phrase once more in the outro, unhurried.
const char *kOutroA1 =
    "D5/4 F5/4 A5/6 F5/2 | D5/6 r/2 C5/2 D5/2 F5/4 |"
    "C5/2 F5/2 A5/4 C6/4 A5/2 G5/2 | G5/6 A5/2 G5/2 E5/2 C5/4";
// The bridge into the beams, over Gm Bb Csus A.
const char *kBridgeTune = "G5/12 A5/4 | Bb5/12 A5/4 | G5/8 F5/8 | E5/8 C#5/4 E5/4";
// Theme B over Gm Dm Bb A, long lines above the arpeggios.
const char *kThemeB1 = "D5/4 G5/4 Bb5/6 A5/2 | A5/8 F5/4 D5/4 | F5/4 Bb5/4 D6/6 C6/2 | C#6/8 A5/4 E5/4";
const char *kThemeB2 = "D5/4 G5/4 Bb5/6 C6/2 | D6/8 C6/2 A5/2 F5/4 | G5/4 F5/4 D5/4 F5/4 | E5/12 r/4";
// The drive riff, 3+3+2 syncopation, per chord root.
const char *kDriveRiff =
    "D5/3 D5/3 A4/2 D5/3 F5/3 E5/2 | D5/3 D5/3 A4/2 F5/3 E5/3 C5/2 |"
    "Bb4/3 Bb4/3 F4/2 Bb4/3 D5/3 C5/2 | C5/3 C5/3 G4/2 C5/3 E5/3 G5/2";
// The lead's long line over the drive (Dm Dm Bb C), low and then high.
const char *kDriveLead1 = "A4/12 G4/4 | F4/8 A4/8 | D4/12 F4/4 | E4/8 G4/8";
const char *kDriveLead2 = "A5/6 Bb5/2 A5/4 G5/4 | F5/6 G5/2 A5/8 | D5/6 F5/2 Bb5/4 A5/4 | G5/4 E5/4 C5/4 E5/4";
const char *kThemeB1Harm = "Bb4/4 D5/4 G5/6 F5/2 | F5/8 D5/4 A4/4 | D5/4 F5/4 Bb5/6 A5/2 | A5/8 E5/4 C#5/4";
const char *kThemeB2Harm = "Bb4/4 D5/4 G5/6 A5/2 | A5/8 A5/2 F5/2 D5/4 | D5/4 D5/4 Bb4/4 D5/4 | C#5/12 r/4";
// Second theme, syncopated, over Dm9 G Dm9 G (and its turn to Bb C).
const char *kSecond1 = "A5/3 A5/3 G5/2 F5/3 E5/3 D5/2 | B4/4 D5/4 E5/2 D5/6 | A5/3 A5/3 G5/2 F5/3 E5/3 F5/2 | G5/10 r/2 E5/2 D5/2";
const char *kSecond2 = "A5/3 A5/3 G5/2 F5/3 E5/3 D5/2 | B4/4 D5/4 E5/2 G5/6 | F5/3 F5/3 D5/2 Bb4/4 D5/4 | E5/3 E5/3 C5/2 G5/8";
// The calm solo over Bbmaj7 Am7 Gm7 Am7 | Bbmaj7 C Dm Dm.
const char *kSolo1 = "F5/4 A5/4 D6/8 | C6/4 A5/2 G5/2 E5/8 | D5/2 F5/2 G5/4 Bb5/4 A5/2 G5/2 | A5/12 r/4";
const char *kSolo2 = "F5/2 G5/2 A5/4 C6/4 D6/4 | E6/6 D6/2 C6/4 G5/4 | A5/8 F5/4 E5/4 | D5/14 r/2";
// Bell counter-line for theme B's second half.
const char *kBellB = "r/8 D6/8 | r/8 F6/8 | r/8 F6/8 | r/8 E6/8";

Voice LeadVoice(int vol)
{
    return Voice{CH_LEAD, INST_LEAD, vol, 0x61, CH_ECHO, vol * 2 / 5, 3};
}

Voice HarmonyVoice(int vol)
{
    return Voice{CH_HARM, INST_LEAD, vol, 0x61, -1, 0, 0};
}

Voice KeysVoice(int inst, int vol)
{
    return Voice{CH_KEYS, inst, vol, 0, -1, 0, 0};
}

// ---- Sections --------------------------------------------------------------------------

// Orders 0-2: pads and a soft arpeggio; hats from order 2; a riser into order 3.
void Opening()
{
    PadChord(At(0), ChordNamed(kThemeA.bar[0]), 6);
    for (int v = 0; v < 3; v++)
        FadeIn(PadVoice(v), At(0) + 1, 15, 6, 34);
    for (int b = 1; b < 4; b++)
        PadChord(At(0, b * kBar), ChordNamed(kThemeA.bar[b]), 34);
    ArpPhrase(0, kThemeA, "0.2.4.2.1.3.5.3.", 22);
    // The weave starts on the very first downbeat: a deep boom and a bell.
    Play(CH_KICK, At(0), 60, INST_KICK, 40);
    Play(CH_KEYS, At(0), 74, INST_BELL, 36);

    PadPhrase(1, kAmbient, 38);
    ArpPhrase(1, kAmbient, "0.2.4.2.1.3.5.3.", 28);
    Play(CH_KICK, At(1), 60, INST_KICK, 44);
    Play(CH_KEYS, At(1), 81, INST_BELL, 40);
    // The weave jumps on row 32: a bell anticipating bar 3.
    Play(CH_KEYS, PatternRow(1, 32), 77, INST_BELL, 40);
    Play(CH_PERC, PatternRow(1, 32), 60, INST_TOM, 30);

    PadPhrase(2, kThemeA, 42);
    ArpPhrase(2, kThemeA, "0124.2140124.214", 30);
    Play(CH_KICK, At(2), 60, INST_KICK, 48);
    Crash(At(2), 30);
    Beat(CH_HAT, INST_CLOSED_HAT, At(2), 32, "..x...x...x...x.", 32);
    Beat(CH_HAT, INST_CLOSED_HAT, At(2, 32), 32, "o.x.o.x.o.x.o.xo", 38);
    // Row 32: the weave stops on a white flash.
    Play(CH_SNARE, PatternRow(2, 32), 60, INST_SNARE, 48);
    Play(CH_PERC, PatternRow(2, 32), 55, INST_TOM, 44);
    Riser(At(3), 31, 56);
    SnareRoll(At(3), 16, 12, 52);
    Play(CH_KEYS, At(2, 32), 74, INST_BELL, 40);
}

// Order 3: the drop; the lead announces the hook.
void Drop()
{
    HeavyHit(At(3));
    Crash(At(3), 64);
    FourFloor(3, 60, 58, 36, "..x..ox...x..ox.");
    Beat(CH_PERC, INST_OPEN_HAT, At(3, 32), 32, "..x...x...x...x.", 24);
    BassPhrase(3, kThemeA, "R.-OR.-OR.-OR.-O", 52);
    PadPhrase(3, kThemeA, 40);
    Melody(LeadVoice(46), At(3), kThemeA1);
    TomFill(At(4), 8, 50);
}

// Orders 4-8: theme A with the lead; crash and fill into orders 5 and 7.
void ThemeA()
{
    for (int o = 4; o <= 7; o++) {
        FourFloor(o, 62, 60, 38, "..x..ox...x..ox.");
        if (o >= 6)
            Beat(CH_PERC, INST_OPEN_HAT, At(o), kPhrase, "..x...x...x...x.", 24);
        const Progression &p = (o % 2) ? kThemeATurn : kThemeA;
        BassPhrase(o, p, "R.-OR.-OR.-OR.-O", 54);
        PadPhrase(o, p, 36);
        Melody(LeadVoice(50), At(o), (o % 2) == 0 ? kThemeA1 : kThemeA2);
    }
    ArpPhrase(6, kThemeA, "0.1.2.3.4.3.2.1.", 24);
    ArpPhrase(7, kThemeATurn, "0.1.2.3.4.3.2.1.", 26);
    // The second pass doubles the hook with the bell an octave up.
    Melody(KeysVoice(INST_BELL, 28), At(6), kThemeA1, 12);
    Melody(KeysVoice(INST_BELL, 28), At(7), kThemeA2, 12);
    Crash(At(4), 56);
    for (int o : {5, 7}) {
        Crash(At(o), 60);
        Play(CH_SNARE, At(o), 60, INST_SNARE, 52);
        TomFill(At(o), 8, 54);
    }
    SnareFill(At(6), 56);
    SnareFill(At(8), 60);

    // Order 8: the bridge builds towards the beams.
    FourFloor(8, 62, 60, 38, "x.x.xox.x.x.xox.");
    BassPhrase(8, kBridge, "R.-RO.-RR.-RO.-R", 54);
    PadPhrase(8, kBridge, 40);
    Melody(LeadVoice(50), At(8), kBridgeTune);
    Crash(At(8), 48);
    SnareRoll(At(9), 16, 16, 58);
    Riser(At(9), 32, 52);
}

// Orders 9-11: driving, sixteenth hats, syncopated bass, snare accent on row 32.
void Drive()
{
    for (int o = 9; o <= 11; o++) {
        FourFloor(o, 56, 58, 40, "xoxoxoxoxoxoxoxo");
        Beat(CH_PERC, INST_OPEN_HAT, At(o), kPhrase, "..x...x...x...x.", 26);
        BassPhrase(o, kDrive, "R..O..R.O..R..OR", 48);
        PadPhrase(o, kDrive, 26);
        PumpPads(o, 26);
        Crash(At(o), 60);
        // The beams reverse on row 32: a flammed snare right on it.
        Play(CH_SNARE, PatternRow(o, 32) - 1, 60, INST_SNARE, 36);
        Play(CH_SNARE, PatternRow(o, 32), 60, INST_SNARE, 64);
        Play(CH_PERC, PatternRow(o, 32), 60, INST_TOM, 50);
        Crash(At(o, 32), 44);
    }
    Voice riff{CH_ARP, INST_PLUCK, 34, 0, CH_ARP_ECHO, 14, 3};
    Melody(riff, At(9), kDriveRiff, 12);
    Melody(riff, At(10), kDriveRiff, 12);
    Melody(riff, At(11), kDriveRiff, 12);
    SnareFill(At(10), 60);
    SnareFill(At(11), 60);
    Melody(LeadVoice(44), At(10), kDriveLead1);
    Melody(LeadVoice(46), At(11), kDriveLead2);
}

// Orders 12-22: theme B over arpeggios, half-time drums, building order by order.
void ThemeB()
{
    for (int o = 12; o <= 22; o++) {
        int step = o - 12;
        const Progression &p = (step % 2) ? kThemeBTurn : kThemeB;
        int arpVol = 22 + step * 2;
        PadPhrase(o, p, 32 + step);
        ArpPhrase(o, p, step < 6 ? "0.1.2.3.4.3.2.1." : "0123432101234321", arpVol > 42 ? 42 : arpVol);
        HalfTime(o, 44 + step * 2, step >= 2 ? 40 + step * 2 : 0, 28 + step,
                 step < 3 ? nullptr : step < 6 ? "x.x.x.x.x.x.x.x." : "xoxoxoxoxoxoxoxo");
        if (step >= 1)
            BassPhrase(o, p, step < 5 ? "R.......O...R.-." : "R..R..O.R..R.OR.", 50);
        if (step >= 3 && step < 6)
            for (int b = 0; b < 4; b++) {
                const Chord &c = ChordNamed(p.bar[b]);
                Play(CH_KEYS, At(o, b * kBar + 6), c.arp[1], INST_PIANO, 30);
                Play(CH_KEYS, At(o, b * kBar + 10), c.arp[2], INST_PIANO, 26);
                Cut(CH_KEYS, At(o, b * kBar + 16));  // damped at the bar line
            }
        // The tune passes from the lead to the piano and back, where a second voice and
        // the bell join it.
        const char *tune = (step % 2) == 0 ? kThemeB1 : kThemeB2;
        if (step == 4 || step == 5)
            Melody(LeadVoice(46), At(o), tune);
        if (step == 6 || step == 7)
            Melody(KeysVoice(INST_PIANO, 44), At(o), tune);
        if (step >= 8) {
            Melody(LeadVoice(50), At(o), tune);
            Melody(KeysVoice(INST_BELL, 26), At(o), kBellB);
        }
        if (step >= 8)
            Melody(HarmonyVoice(34), At(o), (step % 2) == 0 ? kThemeB1Harm : kThemeB2Harm);
        if (step >= 7)
            Beat(CH_PERC, INST_OPEN_HAT, At(o), kPhrase, "..x...x...x...x.", 22);
    }
    // The bass rests for the first phrase of the theme.
    Silence(CH_BASS, At(12));
    // Order 11, row 32: the ray tracer appears; order 12, row 32: the beams cut in.
    Play(CH_KEYS, PatternRow(12, 32), 81, INST_BELL, 44);
    Play(CH_SNARE, PatternRow(12, 32), 60, INST_SNARE, 56);
    Crash(At(13), 50);
    Play(CH_KICK, At(13), 60, INST_KICK, 60);
    Crash(At(17), 46);
    for (int o : {20, 21, 22}) {
        Crash(At(o), 62);
        TomFill(At(o), 8, 52);
    }
    for (int o : {17, 19})
        SnareFill(At(o), 48);
    SnareRoll(At(23), 16, 20, 60);
    TomFill(At(23), 16, 58);
}

// Orders 23-27: the break, bass and percussion; heavy hits on the downbeats of 23-26.
void Break()
{
    for (int o = 23; o <= 27; o++) {
        int t = At(o);
        Beat(CH_KICK, INST_KICK, t, kPhrase, "X.....x...x.....X.....x...x...x.", 60);
        Beat(CH_SNARE, INST_CLAP, t, kPhrase, "....X.......X...", 46);
        Beat(CH_HAT, INST_CLOSED_HAT, t, kPhrase, "x.ox.ox.x.ox.oxo", 34);
        Beat(CH_PERC, INST_TOM, t, kPhrase, "..........x.....", 36, 55);
        BassPhrase(o, kBreak, "R.-R..O-R.-F..O-", 58);
        if (o <= 26)
            HeavyHit(t);
        // Low pad drone under the break, struck once per phrase.
        PadChord(t, ChordNamed("Dm"), 22, -12, true);
        if (o >= 25)
            for (int b = 0; b < 4; b++)
                Play(CH_KEYS, t + b * kBar + 14, 62, INST_PIANO, 34);
    }
    // Order 27: the column fades from row 44; the groove thins to bass and hats.
    int thin = PatternRow(27, 44);
    for (int t = thin; t < At(28); t++)
        for (int ch : {CH_KICK, CH_SNARE, CH_PERC, CH_KEYS})
            if (S3mCell *c = CellAt(ch, t))
                *c = S3mCell{};
    Play(CH_PERC, thin, 48, INST_TOM, 56);
    Crash(thin, 40);
    PadRelease(thin, 16, 22);
    Riser(At(28), 16, 44);
}

// Orders 28-30: the second theme, a groove with accents on the downbeat and row 32.
void SecondTheme()
{
    for (int o = 28; o <= 30; o++) {
        int t = At(o);
        const Progression &p = o == 30 ? kGrooveTurn : kGroove;
        Beat(CH_KICK, INST_KICK, t, kPhrase, "X.....x...X.....X.....x...X..x..", 60);
        Beat(CH_SNARE, INST_CLAP, t, kPhrase, "....X.......X...", 48);
        Beat(CH_HAT, INST_CLOSED_HAT, t, kPhrase, "xoxxxoxoxoxxxoxo", 30);
        Beat(CH_PERC, INST_OPEN_HAT, t, kPhrase, "..x...x...x...x.", 24);
        BassPhrase(o, p, "R..RO..R..R.O.RO", 54);
        PadPhrase(o, p, 30);
        ArpPhrase(o, p, "0.2..4.2.1..3.5.", 26);
        Crash(t, 60);
        if (o == 30) {
            Play(CH_SNARE, t, 60, INST_CLAP, 64);
            Play(CH_PERC, t, 55, INST_TOM, 50);
        }
        // Palette turns on row 32: clap and crash on it.
        Play(CH_SNARE, PatternRow(o, 32), 60, INST_CLAP, 60);
        Crash(PatternRow(o, 32), 60);
        Play(CH_KICK, PatternRow(o, 32), 60, INST_KICK, 64);
        Melody(KeysVoice(INST_PIANO, 36), t, o == 30 ? kSecond2 : kSecond1);
        if (o >= 29)
            Melody(LeadVoice(34), t, o == 30 ? kSecond2 : kSecond1, -12);
    }
    SnareFill(At(29), 50);
    SnareFill(At(30), 50);
    // Order 30, row 46: the blobs fade out; the drums stop and the pads carry over.
    int fade = PatternRow(30, 46);
    for (int t = fade; t < At(31); t++)
        for (int ch : {CH_KICK, CH_SNARE, CH_HAT, CH_PERC, CH_BASS})
            if (S3mCell *c = CellAt(ch, t))
                *c = S3mCell{};
    Crash(fade, 64);
    Play(CH_KICK, fade, 60, INST_KICK, 64);
    Play(CH_SNARE, fade, 60, INST_CLAP, 60);
    Play(CH_PERC, fade, 48, INST_TOM, 56);
    FadeOut(CH_BASS, fade + 1, 16, 54);
}

// Orders 31-32: calm, pads and a lead solo.
void Calm()
{
    PadPhrase(31, kCalm1, 32);
    PadPhrase(32, kCalm2, 32);
    Melody(LeadVoice(40), At(31), kSolo1);
    Melody(LeadVoice(40), At(32), kSolo2);
    for (int o = 31; o <= 32; o++) {
        const Progression &p = o == 31 ? kCalm1 : kCalm2;
        for (int b = 0; b < 4; b++) {
            const Chord &c = ChordNamed(p.bar[b]);
            Play(CH_BASS, At(o, b * kBar), c.bass, INST_BASS, 30);
            Play(CH_KEYS, At(o, b * kBar), c.arp[0], INST_PIANO, 26);
            Play(CH_KEYS, At(o, b * kBar + 6), c.arp[2], INST_PIANO, 20);
            Play(CH_KEYS, At(o, b * kBar + 10), c.arp[3], INST_PIANO, 18);
        }
    }
    Play(CH_KEYS, At(31), 74, INST_BELL, 40);
    // Row 46 of order 32: the picture fades; a bell rings it out.
    Play(CH_ARP, PatternRow(32, 46), 86, INST_BELL, 56);
    Play(CH_KEYS, PatternRow(32, 46), 50, INST_PIANO, 50);
    Play(CH_ARP_ECHO, PatternRow(32, 46) + 3, 81, INST_BELL, 18);
}

// Orders 33-34: the feedback, an ambient build into the climax.
void Ambient()
{
    PadPhrase(33, kAmbient, 40);
    PadPhrase(34, kAmbient, 44);
    ArpPhrase(33, kAmbient, "0.2.4.2.1.3.5.3.", 24);
    ArpPhrase(34, kAmbient, "0124212401242124", 30);
    Play(CH_KEYS, At(33), 86, INST_BELL, 40);
    Crash(At(33), 36);
    for (int b = 0; b < 4; b++) {
        Play(CH_BASS, At(33, b * kBar), ChordNamed(kAmbient.bar[b]).bass, INST_BASS, 40);
        Play(CH_BASS, At(34, b * kBar), ChordNamed(kAmbient.bar[b]).bass, INST_BASS, 46);
    }
    Beat(CH_KICK, INST_KICK, At(34), 32, "X.......X.......", 46);
    Beat(CH_KICK, INST_KICK, At(34, 32), 32, "X...X...X...X...", 54);
    Beat(CH_HAT, INST_CLOSED_HAT, At(34), kPhrase, "..x...x...x...x.", 26);
    Melody(KeysVoice(INST_BELL, 30), At(34), kBellB);
    Riser(At(35), 32, 58);
    SnareRoll(At(35), 16, 16, 60);
}

// Orders 35-38: the climax, theme A with everything, a semitone higher each order from 36.
// Each lift is prepared: the fourth bar turns to Bb7, the dominant of the key a semitone up,
// and the last one to A, the dominant of the breakdown's D minor.
const char *kClimaxHead1 =
    "D5/2 F5/2 A5/2 D6/6 C6/2 A5/2 | D5/6 r/2 C5/2 D5/2 F5/4 | C5/2 F5/2 A5/4 C6/4 A5/2 G5/2";
const char *kClimaxHead2 =
    "A5/2 F5/2 A5/4 G5/2 F5/2 E5/2 F5/2 | D6/4 C6/2 Bb5/2 A5/4 F5/4 | A5/2 G5/2 F5/4 C6/6 A5/2";
const char *kClimaxHarm1 =
    "A4/2 D5/2 F5/2 A5/6 A5/2 F5/2 | Bb4/6 r/2 A4/2 Bb4/2 D5/4 | A4/2 C5/2 F5/4 A5/4 F5/2 E5/2";
const char *kClimaxHarm2 =
    "F5/2 D5/2 F5/4 E5/2 D5/2 C5/2 D5/2 | Bb5/4 A5/2 F5/2 F5/4 D5/4 | F5/2 E5/2 C5/4 A5/6 F5/2";
// Fourth bars: over Bb7 leading up a key, and over A into the breakdown.
const char *kClimaxTurn1 = "F5/6 G5/2 F5/2 D5/2 Bb4/4";
const char *kClimaxTurn2 = "F5/8 r/2 D5/2 Bb4/2 D5/2";
const char *kClimaxTurnHarm1 = "D5/6 Eb5/2 D5/2 Bb4/2 F4/4";
const char *kClimaxTurnHarm2 = "D5/8 r/2 Bb4/2 F4/2 Ab4/2";
const char *kClimaxEnd = "E5/8 r/2 C#5/2 E5/2 G5/2";
const char *kClimaxEndHarm = "C#5/8 r/2 A4/2 C#5/2 E5/2";

void Climax()
{
    for (int o = 35; o <= 38; o++) {
        int lift = o - 35;
        bool last = o == 38;
        const Chord *bars[4] = {&ChordNamed("Dm"), &ChordNamed("Bb"), &ChordNamed("F"),
                                &ChordNamed(last ? "A" : "Bb7")};
        FourFloor(o, 62, 64, 42, "xoxoxoxoxoxoxoxo");
        Beat(CH_PERC, INST_OPEN_HAT, At(o), kPhrase, "..x...x...x...x.", 36);
        for (int b = 0; b < 4; b++) {
            int t = At(o, b * kBar), tr = b == 3 && last ? 0 : lift;
            BassBar(t, *bars[b], "R..O..R.O..R..OR", 54, tr);
            PadChord(t, *bars[b], 58, tr);
            ArpBar(t, *bars[b], "0123432101234321", 40, tr, true);
        }
        PumpPads(o, 58);
        bool odd = (o % 2) == 1;
        int tailLift = last ? 0 : lift;
        Melody(LeadVoice(64), At(o), odd ? kClimaxHead1 : kClimaxHead2, lift);
        Melody(LeadVoice(64), At(o, 48), last ? kClimaxEnd : odd ? kClimaxTurn1 : kClimaxTurn2, tailLift);
        Melody(HarmonyVoice(46), At(o), odd ? kClimaxHarm1 : kClimaxHarm2, lift);
        Melody(HarmonyVoice(46), At(o, 48), last ? kClimaxEndHarm : odd ? kClimaxTurnHarm1 : kClimaxTurnHarm2,
               tailLift);
        if (o >= 36) {
            Melody(KeysVoice(INST_BELL, 30), At(o), odd ? kClimaxHead1 : kClimaxHead2, lift + 12);
            Melody(KeysVoice(INST_BELL, 30), At(o, 48), last ? kClimaxEnd : odd ? kClimaxTurn1 : kClimaxTurn2,
                   tailLift + 12);
        }
        Crash(At(o), 64);
        Play(CH_SNARE, At(o), 60, INST_SNARE, 60);
        TomFill(At(o + 1), 8, 56);
    }
}

// Order 39: the breakdown; the portrait appears on row 32.
void Breakdown()
{
    Crash(At(39), 56);
    Play(CH_KICK, At(39), 60, INST_KICK, 60);
    PadPhrase(39, kAmbient, 40);
    for (int b = 0; b < 4; b++)
        Play(CH_BASS, At(39, b * kBar), ChordNamed(kAmbient.bar[b]).bass, INST_BASS, 44);
    Melody(LeadVoice(40), At(39), "A5/16 | F5/16 | r/32");
    // Row 32: the portrait.
    int portrait = PatternRow(39, 32);
    Play(CH_KEYS, portrait, 74, INST_BELL, 48);
    Play(CH_ARP, portrait, 62, INST_PIANO, 40);
    Play(CH_KICK, portrait, 60, INST_KICK, 44);
    Crash(portrait, 36);
    ArpBar(At(39, 32), ChordNamed("Gm"), "....2.1.4.2.1.0.", 26, 0, true);
    ArpBar(At(39, 48), ChordNamed("A"), "0.1.2.3.4.3.2.1.", 28, 0, true);
    // Row 52: the end sequence is prepared; a soft riser leads into it.
    Riser(At(40), 64 - 51, 38);
    Play(CH_KICK, PatternRow(39, 52), 60, INST_KICK, 52);
    Play(CH_PERC, PatternRow(39, 52), 48, INST_TOM, 50);
    Play(CH_KEYS, PatternRow(39, 52), 81, INST_BELL, 48);
}

// Orders 40-47: the outro, theme A once more, relaxed.
void Outro()
{
    for (int o = 40; o <= 47; o++) {
        int step = o - 40;
        const Progression &p = step >= 4 ? kOutroTurn : kThemeA;
        PadPhrase(o, p, 26);
        ArpPhrase(o, p, step < 6 ? "0.2.4.2.1.3.5.3." : "0...2...4...2...", 24);
        if (step >= 1 && step <= 6) {
            Beat(CH_KICK, INST_KICK, At(o), kPhrase, "X.......x.......", 48);
            Beat(CH_SNARE, INST_CLAP, At(o), kPhrase, "............x...", 30);
            Beat(CH_HAT, INST_CLOSED_HAT, At(o), kPhrase, "..x...x...x...x.", 26);
            BassPhrase(o, p, "R.......R...O...", 50);
        } else {
            for (int b = 0; b < 4; b++)
                Play(CH_BASS, At(o, b * kBar), ChordNamed(p.bar[b]).bass, INST_BASS, 44);
        }
        if (step >= 2 && step <= 3)
            Melody(KeysVoice(INST_PIANO, 44), At(o), step == 2 ? kOutroA1 : kThemeA2);
        if (step >= 4 && step <= 5) {
            Melody(LeadVoice(42), At(o), step == 4 ? kOutroA1 : kThemeA2);
            Melody(KeysVoice(INST_BELL, 22), At(o), step == 4 ? kOutroA1 : kThemeA2, 12);
        }
        if (step == 6)
            Melody(LeadVoice(36), At(o), "A5/16 | F5/16 | A5/8 C6/8 | G5/16");
        if (step == 7)
            Melody(KeysVoice(INST_PIANO, 34), At(o), "D5/8 F5/8 | D5/16 | C5/8 A4/8 | C5/8 E5/8");
    }
    for (int o : {42, 44, 46})
        SnareFill(At(o), 30);
    // The end sequence starts on row 32 of order 40: a bell and a soft crash.
    Crash(At(40), 40);
    Play(CH_KEYS, PatternRow(40, 32), 81, INST_BELL, 44);
    Crash(PatternRow(40, 32), 34);
    Crash(At(42), 40);
    Crash(At(44), 44);
    Crash(At(46), 36);
}

// Fades a ringing voice out from t over `rows` rows, the same number of decibels each row,
// and stops it: 40 dB down by the last row.
void DieAway(int ch, int t, int rows, int vol)
{
    for (int i = 0; i < rows; i++)
        Volume(ch, t + i, int(std::lround(vol * std::pow(10.0, -2.0 * (i + 1) / rows))));
    Cut(ch, t + rows);
}

// Order 48: the final chord, D major, struck on the downbeat and dying away over 24 rows, so
// the music has gone quiet before the demo stops on row 32.
void FinalChord()
{
    int t = At(48);
    const int rows = 24;
    PadChord(t, ChordNamed("D"), 46, 0, true);
    Play(CH_BASS, t, 26, INST_BASS, 48);
    Play(CH_ARP, t, 74, INST_PIANO, 40);
    Play(CH_KEYS, t, 78, INST_BELL, 36);
    Play(CH_ARP_ECHO, t + 3, 81, INST_BELL, 20);
    Play(CH_KICK, t, 60, INST_KICK, 50);
    Crash(t, 40);
    for (int v = 0; v < 3; v++)
        DieAway(PadVoice(v), t + 1, rows, 46);
    DieAway(CH_BASS, t + 1, rows - 4, 48);
    DieAway(CH_ARP, t + 1, rows - 4, 40);
    DieAway(CH_KEYS, t + 1, rows, 36);
    DieAway(CH_ARP_ECHO, t + 4, rows - 3, 20);
    DieAway(CH_CRASH, t + 1, rows, 40);
    Cut(CH_LEAD, t);
    Cut(CH_ECHO, t);
}

// The demo's cues: module order and pattern row of every position where the script fires
// (its last one, where the demo stops, aside).
const int kCues[][2] = {
    {0, 1},   {1, 1},   {1, 32},  {2, 1},   {2, 32},  {3, 1},   {4, 1},   {5, 1},   {7, 1},
    {9, 1},   {9, 32},  {10, 1},  {10, 32}, {11, 1},  {11, 32}, {12, 32}, {13, 1},  {17, 1},
    {20, 1},  {21, 1},  {22, 1},  {23, 1},  {24, 1},  {25, 1},  {26, 1},  {27, 44}, {28, 1},
    {29, 1},  {29, 32}, {30, 1},  {30, 32}, {30, 46}, {31, 1},  {32, 46}, {33, 1},  {35, 1},
    {36, 1},  {37, 1},  {38, 1},  {39, 1},  {39, 32}, {39, 52}, {40, 1},  {40, 32}, {48, 1},
};

// Every cue lands on a hit that stands out: the drums leave the two rows before it empty,
// so fills and pickups end a beat early and the cue sounds against a moment of air.
void ClearBeforeCues()
{
    for (const auto &cue : kCues) {
        int t = PatternRow(cue[0], cue[1]);
        for (int ch : {CH_KICK, CH_SNARE, CH_HAT, CH_PERC})
            for (int d = 1; d <= 2; d++)
                if (S3mCell *c = CellAt(ch, t - d))
                    *c = S3mCell{};
    }
}

}  // namespace

bool BuildMusicModule(std::vector<uint8_t> &out)
{
    Grid.assign(size_t(kSongRows) * CHANNELS, S3mCell{});
    PadBank[0] = PadBank[1] = PadBank[2] = 0;
    PadNote[0] = PadNote[1] = PadNote[2] = -1;

    Opening();
    Drop();
    ThemeA();
    Drive();
    ThemeB();
    Break();
    SecondTheme();
    Calm();
    Ambient();
    Climax();
    Breakdown();
    Outro();
    FinalChord();
    for (int order : {9, 12, 23, 31, 39, 47})
        EndLines(At(order));
    for (int t : {At(9), At(23), PatternRow(30, 46), At(39), At(40)})
        Stop(t);
    Silence(CH_ARP, At(31));
    ClearBeforeCues();

    S3mSong song;
    song.name = "Vantrel";
    song.channelCount = CHANNELS;
    for (int ch = 0; ch < CHANNELS; ch++)
        song.pan[ch] = kPan[ch];
    song.speed = 6;
    song.tempo = 125;
    song.globalVolume = 64;
    song.masterVolume = 56;
    BuildInstruments(song.samples);

    // Pattern row r of order o holds musical row o * 64 + r - 1; identical patterns are
    // stored once.
    for (int o = 0; o < MUSIC_ORDERS; o++) {
        S3mPattern p;
        p.cells.assign(size_t(S3M_ROWS) * CHANNELS, S3mCell{});
        for (int r = 0; r < S3M_ROWS; r++) {
            int t = o * kPhrase + r - 1;
            if (t < 0)
                continue;
            for (int ch = 0; ch < CHANNELS; ch++) {
                S3mCell c = *CellAt(ch, t);
                if (c.volume != S3M_VOLUME_NONE) {
                    long v = std::lround(c.volume * std::pow(10.0, kFaderDb[ch] / 20.0));
                    c.volume = uint8_t(v > 64 ? 64 : v);
                }
                p.cells[size_t(r) * CHANNELS + size_t(ch)] = c;
            }
        }
        int found = -1;
        for (size_t i = 0; i < song.patterns.size() && found < 0; i++)
            if (std::memcmp(song.patterns[i].cells.data(), p.cells.data(), p.cells.size() * sizeof(S3mCell)) == 0)
                found = int(i);
        if (found < 0) {
            song.patterns.push_back(std::move(p));
            found = int(song.patterns.size()) - 1;
        }
        song.orders.push_back(uint8_t(found));
    }
    return WriteS3m(song, out);
}
