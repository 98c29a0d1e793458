// The demo's music: "MUSIC\VANTREL.S3M", arranged to the demo's script.
#pragma once
#include <cstdint>
#include <vector>

// Number of orders in the module; the demo ends on the last one.
constexpr int MUSIC_ORDERS = 49;

// The module's channels, in the order of its pattern columns.
enum MusicChannel {
    CH_KICK,
    CH_SNARE,
    CH_HAT,
    CH_CRASH,  // crash and risers
    CH_PERC,   // toms, claps, open hats
    CH_BASS,
    CH_LEAD,
    CH_ECHO,   // the lead again, three rows late, on the other side
    CH_PAD1,   // two banks of three pad voices: a chord change fades one
    CH_PAD2,   // bank out while the other comes in
    CH_PAD3,
    CH_PAD4,
    CH_PAD5,
    CH_PAD6,
    CH_ARP,
    CH_ARP_ECHO,
    CH_KEYS,   // piano and bell: counter-melodies, stabs
    CH_HARM,   // a second lead, a third or sixth under the tune
    CHANNELS
};

// Synthesises the instruments, arranges the song and writes the S3M file into `out`.
// Same bytes on every run. Returns false only if the writer refuses the song.
bool BuildMusicModule(std::vector<uint8_t> &out);
