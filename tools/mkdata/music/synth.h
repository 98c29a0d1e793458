// The instruments of the demo's module, synthesised from scratch.
//
// Every voice is computed from fixed formulas and a private xorshift generator, so two
// builds give the same samples. Drums are recorded at 44.1 kHz and play at their own pitch
// on C-4. Tonal voices hold whole waveform periods (64 or 128 frames) and are tuned so that
// C-4 sounds at middle C (261.63 Hz); sustaining ones loop a stretch that holds a whole
// number of cycles of every oscillator in them, so the loop point cannot click.
#pragma once
#include "tools/mkdata/music/s3m.h"

#include <vector>

// Sample numbers as the patterns name them (1-based).
enum Instrument {
    INST_KICK = 1,
    INST_SNARE,
    INST_CLAP,
    INST_CLOSED_HAT,
    INST_OPEN_HAT,
    INST_CRASH,
    INST_TOM,
    INST_NOISE,   // looped band noise, swept with pitch slides for risers
    INST_BASS,    // filtered saw with a closing filter, looped
    INST_LEAD,    // two slightly detuned pulses, looped; vibrato comes from effects
    INST_PAD,     // five detuned saws, slow attack, long loop
    INST_PLUCK,   // decaying harmonics, the arpeggio voice
    INST_PIANO,   // FM electric piano
    INST_BELL,    // FM bell
    INST_COUNT = INST_BELL
};

// Fills `samples` with INST_COUNT samples in the order of the enum.
void BuildInstruments(std::vector<S3mSample> &samples);
