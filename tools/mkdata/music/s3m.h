// Writing Scream Tracker 3 modules.
//
// A song is plain data: samples, patterns of 64 rows, an order list and a few header
// values. WriteS3m lays it out as an S3M file in memory ("SCRM" header, order list,
// parapointers, channel pans, sample headers, packed patterns, PCM data) so that a tool or
// a test can build a module without any tracker at hand.
//
// A test that needs a module with known positions can start from MakeSimpleS3m:
//
//     S3mSong song = MakeSimpleS3m(5, 6, 125);   // 5 orders, speed 6, tempo 125
//     SetS3mCell(song, 2, 32, 0, S3mNote(5, 0), 1, 48);  // pattern 2, row 32, channel 0
//     std::vector<uint8_t> bytes;
//     WriteS3m(song, bytes);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int S3M_ROWS = 64;           // rows in every pattern
constexpr int S3M_MAX_CHANNELS = 32;
constexpr int S3M_MAX_SAMPLES = 99;
constexpr int S3M_MAX_PATTERNS = 200;
constexpr int S3M_MAX_ORDERS = 254;    // order entries that name a pattern

constexpr uint8_t S3M_NOTE_NONE = 255;
constexpr uint8_t S3M_NOTE_CUT = 254;  // "^^": stops the channel
constexpr uint8_t S3M_VOLUME_NONE = 255;
constexpr uint8_t S3M_ORDER_SKIP = 254; // "+++" in the order list: skipped when playing

// A note: octave 0..7 in the high nibble, semitone 0..11 (C = 0) in the low one.
// C-4 plays a sample at its C2Spd rate.
constexpr uint8_t S3mNote(int octave, int semitone)
{
    return uint8_t((octave << 4) | semitone);
}

// Effect letters: S3mCommand('A') is set speed, 'T' set tempo, 'D' volume slide, ...
constexpr uint8_t S3mCommand(char letter)
{
    return uint8_t(letter - '@');
}

// One channel in one row. Empty fields stay out of the packed pattern.
struct S3mCell {
    uint8_t note = S3M_NOTE_NONE;
    uint8_t instrument = 0;            // 1-based sample number, 0 = none
    uint8_t volume = S3M_VOLUME_NONE;  // 0..64
    uint8_t command = 0;               // 0 = none, 1 = 'A', ...
    uint8_t info = 0;
};

// 64 rows x channelCount cells, row-major: cells[row * channelCount + channel].
struct S3mPattern {
    std::vector<S3mCell> cells;
};

// A PCM sample. Data are 16-bit signed; with sixteenBit false they are written as 8-bit
// (the high byte). Loop points are in sample frames, loopEnd exclusive.
struct S3mSample {
    std::string name;        // up to 27 characters shown in trackers
    std::string fileName;    // up to 12 characters (DOS name)
    std::vector<int16_t> pcm;
    bool sixteenBit = true;
    bool loop = false;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint8_t volume = 64;     // default volume 0..64
    uint32_t c2spd = 8363;   // playback rate of C-4 in Hz
};

struct S3mSong {
    std::string name;                // up to 27 characters
    int channelCount = 4;            // 1..32, channel i is panned by pan[i]
    uint8_t pan[S3M_MAX_CHANNELS] = {3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3,
                                     3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3, 3, 12, 12, 3};
    uint8_t speed = 6;               // ticks per row
    uint8_t tempo = 125;             // BPM: a tick lasts 2.5 / tempo seconds
    uint8_t globalVolume = 64;       // 0..64
    uint8_t masterVolume = 48;       // mixing amplification 16..127 (stereo is always set)
    std::vector<uint8_t> orders;     // pattern numbers, or S3M_ORDER_SKIP
    std::vector<S3mPattern> patterns;
    std::vector<S3mSample> samples;
};

// Appends an empty 64-row pattern sized for song.channelCount and returns its number.
int AddS3mPattern(S3mSong &song);

// Writes one cell; rows, channels and patterns outside the song are ignored.
void SetS3mCell(S3mSong &song, int pattern, int row, int channel, uint8_t note,
                uint8_t instrument, uint8_t volume, uint8_t command = 0, uint8_t info = 0);

// A small playable song: `orders` orders, each playing its own pattern (order i plays
// pattern i), one looped sine sample, and a C-4 on channel 0 at row 0 of every pattern so
// no pattern is silent. Speed and tempo are written in the header.
S3mSong MakeSimpleS3m(int orders, int speed, int tempo);

// Lays the song out as an S3M file into `out` (replacing its contents). Returns false and
// leaves `out` empty when the song cannot be written: no orders, an order naming a missing
// pattern, a pattern of the wrong size, too many channels, samples, patterns or orders, a
// loop outside its sample, or a file too large for the format's 16-bit parapointers.
bool WriteS3m(const S3mSong &song, std::vector<uint8_t> &out);
