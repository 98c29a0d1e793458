// Scream Tracker 3 module writer.
//
// File layout, every block starting on a 16-byte boundary so that parapointers (offset / 16)
// can reach it: header (0x60 bytes), order list, sample and pattern parapointers, channel
// pans; then the sample headers (0x50 bytes each), the packed patterns and the PCM data.
// Header blocks and patterns must lie below 1 MiB (16-bit parapointers); PCM data may lie
// anywhere below 256 MiB (24-bit parapointers).
#include "tools/mkdata/music/s3m.h"

#include <cmath>
#include <cstring>

static void Put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

static void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

static void PutText(std::vector<uint8_t> &b, size_t at, const std::string &s, size_t room)
{
    // Always leaves a terminating zero inside the field.
    for (size_t i = 0; i < room - 1 && i < s.size(); i++)
        b[at + i] = uint8_t(s[i]);
}

static void AlignTo16(std::vector<uint8_t> &b)
{
    while (b.size() & 15)
        b.push_back(0);
}

// Packed pattern: a 16-bit length (counting itself), then per row the channel entries
// and a zero byte. Entry flags: 0x20 note+instrument, 0x40 volume, 0x80 command+info.
static void PackPattern(const S3mPattern &p, int channels, std::vector<uint8_t> &b)
{
    size_t start = b.size();
    b.push_back(0);
    b.push_back(0);
    for (int row = 0; row < S3M_ROWS; row++) {
        for (int ch = 0; ch < channels; ch++) {
            const S3mCell &c = p.cells[size_t(row * channels + ch)];
            uint8_t what = uint8_t(ch);
            if (c.note != S3M_NOTE_NONE || c.instrument != 0)
                what |= 0x20;
            if (c.volume != S3M_VOLUME_NONE)
                what |= 0x40;
            if (c.command != 0)
                what |= 0x80;
            if ((what & 0xE0) == 0)
                continue;
            b.push_back(what);
            if (what & 0x20) {
                b.push_back(c.note);
                b.push_back(c.instrument);
            }
            if (what & 0x40)
                b.push_back(c.volume > 64 ? 64 : c.volume);
            if (what & 0x80) {
                b.push_back(c.command);
                b.push_back(c.info);
            }
        }
        b.push_back(0);
    }
    Put16(b, start, uint32_t(b.size() - start));
}

static bool SongIsWritable(const S3mSong &song)
{
    if (song.channelCount < 1 || song.channelCount > S3M_MAX_CHANNELS)
        return false;
    if (song.orders.empty() || song.orders.size() > size_t(S3M_MAX_ORDERS))
        return false;
    if (song.samples.size() > size_t(S3M_MAX_SAMPLES) || song.patterns.empty() ||
        song.patterns.size() > size_t(S3M_MAX_PATTERNS))
        return false;
    if (song.speed == 0 || song.tempo < 32)
        return false;
    for (uint8_t o : song.orders)
        if (o != S3M_ORDER_SKIP && o >= song.patterns.size())
            return false;
    for (const S3mPattern &p : song.patterns)
        if (p.cells.size() != size_t(S3M_ROWS * song.channelCount))
            return false;
    for (const S3mSample &s : song.samples) {
        if (s.pcm.size() > 0xFFFFFFu)
            return false;
        if (s.loop && (s.loopStart >= s.loopEnd || s.loopEnd > s.pcm.size()))
            return false;
    }
    return true;
}

bool WriteS3m(const S3mSong &song, std::vector<uint8_t> &out)
{
    out.clear();
    if (!SongIsWritable(song))
        return false;

    // Scream Tracker keeps the order count even; a trailing end marker pads it.
    size_t orderCount = song.orders.size() + (song.orders.size() & 1);
    size_t sampleCount = song.samples.size();
    size_t patternCount = song.patterns.size();

    std::vector<uint8_t> &b = out;
    b.assign(0x60, 0);
    PutText(b, 0x00, song.name, 28);
    b[0x1C] = 0x1A;
    b[0x1D] = 16;  // module type: ST3
    Put16(b, 0x20, uint32_t(orderCount));
    Put16(b, 0x22, uint32_t(sampleCount));
    Put16(b, 0x24, uint32_t(patternCount));
    Put16(b, 0x26, 0);       // flags
    Put16(b, 0x28, 0x1320);  // Scream Tracker 3.20
    Put16(b, 0x2A, 2);       // unsigned sample data
    std::memcpy(&b[0x2C], "SCRM", 4);
    b[0x30] = song.globalVolume > 64 ? 64 : song.globalVolume;
    b[0x31] = song.speed;
    b[0x32] = song.tempo;
    uint8_t master = song.masterVolume < 16 ? 16 : song.masterVolume > 127 ? 127 : song.masterVolume;
    b[0x33] = uint8_t(0x80 | master);  // stereo
    b[0x34] = 0;                        // no click removal channels
    b[0x35] = 252;                      // a channel pan table follows the parapointers
    for (int ch = 0; ch < S3M_MAX_CHANNELS; ch++) {
        // Even channels on the left bank, odd on the right; the pan table refines it.
        b[size_t(0x40 + ch)] = ch < song.channelCount ? uint8_t(((ch & 1) << 3) | ((ch >> 1) & 7)) : 0xFF;
    }

    for (size_t i = 0; i < orderCount; i++)
        b.push_back(i < song.orders.size() ? song.orders[i] : 0xFF);
    size_t samplePointers = b.size();
    b.resize(b.size() + 2 * sampleCount, 0);
    size_t patternPointers = b.size();
    b.resize(b.size() + 2 * patternCount, 0);
    for (int ch = 0; ch < S3M_MAX_CHANNELS; ch++)
        b.push_back(ch < song.channelCount ? uint8_t(0x20 | (song.pan[ch] & 15)) : 0);

    std::vector<size_t> sampleHeaders(sampleCount);
    for (size_t i = 0; i < sampleCount; i++) {
        const S3mSample &s = song.samples[i];
        AlignTo16(b);
        size_t h = b.size();
        sampleHeaders[i] = h;
        Put16(b, samplePointers + 2 * i, uint32_t(h >> 4));
        b.resize(h + 0x50, 0);
        b[h] = 1;  // PCM sample
        PutText(b, h + 0x01, s.fileName, 13);
        Put32(b, h + 0x10, uint32_t(s.pcm.size()));
        Put32(b, h + 0x14, s.loop ? s.loopStart : 0);
        Put32(b, h + 0x18, s.loop ? s.loopEnd : 0);
        b[h + 0x1C] = s.volume > 64 ? 64 : s.volume;
        b[h + 0x1E] = 0;  // not packed
        b[h + 0x1F] = uint8_t((s.loop ? 1 : 0) | (s.sixteenBit ? 4 : 0));
        Put32(b, h + 0x20, s.c2spd);
        PutText(b, h + 0x30, s.name, 28);
        std::memcpy(&b[h + 0x4C], "SCRS", 4);
    }

    for (size_t i = 0; i < patternCount; i++) {
        AlignTo16(b);
        if (b.size() >= (size_t(1) << 20)) {
            out.clear();
            return false;
        }
        Put16(b, patternPointers + 2 * i, uint32_t(b.size() >> 4));
        PackPattern(song.patterns[i], song.channelCount, b);
    }

    for (size_t i = 0; i < sampleCount; i++) {
        const S3mSample &s = song.samples[i];
        AlignTo16(b);
        size_t para = b.size() >> 4;
        if (para > 0xFFFFFF) {
            out.clear();
            return false;
        }
        size_t h = sampleHeaders[i];
        b[h + 0x0D] = uint8_t(para >> 16);
        Put16(b, h + 0x0E, uint32_t(para & 0xFFFF));
        for (int16_t v : s.pcm) {
            uint16_t u = uint16_t(uint16_t(v) ^ 0x8000u);
            if (s.sixteenBit) {
                b.push_back(uint8_t(u));
                b.push_back(uint8_t(u >> 8));
            } else {
                b.push_back(uint8_t(u >> 8));
            }
        }
    }
    AlignTo16(b);
    return true;
}

int AddS3mPattern(S3mSong &song)
{
    S3mPattern p;
    int channels = song.channelCount < 1 ? 1 : song.channelCount;
    p.cells.assign(size_t(S3M_ROWS * channels), S3mCell{});
    song.patterns.push_back(std::move(p));
    return int(song.patterns.size()) - 1;
}

void SetS3mCell(S3mSong &song, int pattern, int row, int channel, uint8_t note,
                uint8_t instrument, uint8_t volume, uint8_t command, uint8_t info)
{
    if (pattern < 0 || size_t(pattern) >= song.patterns.size() || row < 0 || row >= S3M_ROWS ||
        channel < 0 || channel >= song.channelCount)
        return;
    std::vector<S3mCell> &cells = song.patterns[size_t(pattern)].cells;
    size_t at = size_t(row * song.channelCount + channel);
    if (at >= cells.size())
        return;
    cells[at] = S3mCell{note, instrument, volume, command, info};
}

S3mSong MakeSimpleS3m(int orders, int speed, int tempo)
{
    S3mSong song;
    song.name = "test song";
    song.channelCount = 4;
    song.speed = uint8_t(speed);
    song.tempo = uint8_t(tempo);

    // A 64-sample sine cycle, looped: C-4 sounds at about 261.6 Hz.
    S3mSample sine;
    sine.name = "sine";
    sine.fileName = "SINE.RAW";
    sine.pcm.resize(64);
    for (int i = 0; i < 64; i++)
        sine.pcm[size_t(i)] = int16_t(std::lround(12000.0 * std::sin(i * 2.0 * M_PI / 64.0)));
    sine.loop = true;
    sine.loopStart = 0;
    sine.loopEnd = 64;
    sine.c2spd = 16744;
    song.samples.push_back(sine);

    for (int i = 0; i < orders && i < S3M_MAX_PATTERNS; i++) {
        int p = AddS3mPattern(song);
        SetS3mCell(song, p, 0, 0, S3mNote(4, 0), 1, 40);
        song.orders.push_back(uint8_t(p));
    }
    return song;
}
