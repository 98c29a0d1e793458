// The S3M writer: what it writes must come back out of libopenmpt cell for cell.
#include "tools/mkdata/music/s3m.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Loaded {
    openmpt_module *mod = nullptr;
    std::string log;
};

void CollectLog(const char *message, void *user)
{
    static_cast<std::string *>(user)->append(message).append("\n");
}

// The caller owns mod and must destroy it. A refused file gives a null mod, with whatever the
// loader said in log.
Loaded Load(const std::vector<uint8_t> &bytes)
{
    Loaded l;
    l.mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), CollectLog, &l.log,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
    return l;
}

// libopenmpt numbers notes from C-0 = 1, one octave above Scream Tracker's numbering.
int OpenmptNote(int octave, int semitone)
{
    // C-4 gives 12 * 4 + 0 + 13 = 61 and B-7 gives 84 + 11 + 13 = 108.
    return 12 * octave + semitone + 13;
}

TEST(S3mWriter, SimpleSongHasTheRequestedShape)
{
    struct Case {
        int orders, speed, tempo;
    } cases[] = {{1, 6, 125}, {5, 6, 125}, {4, 3, 150}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.orders << " orders, speed " << c.speed << ", tempo " << c.tempo);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteS3m(MakeSimpleS3m(c.orders, c.speed, c.tempo), bytes));
        Loaded l = Load(bytes);
        ASSERT_NE(l.mod, nullptr);
        EXPECT_EQ(l.log, "");
        // The odd counts 1 and 5 matter here: the padding the writer adds to the order list must
        // not show up as an extra order.
        EXPECT_EQ(openmpt_module_get_num_orders(l.mod), c.orders);
        EXPECT_EQ(openmpt_module_get_current_speed(l.mod), c.speed);
        EXPECT_EQ(openmpt_module_get_current_tempo(l.mod), c.tempo);
        // A tick lasts 2.5 / tempo seconds and a row lasts speed ticks. For 4 orders at speed 3
        // and tempo 150 a row is 0.05 s, so the song is 4 * 64 * 0.05 = 12.8 s.
        double rowSeconds = c.speed * 2.5 / c.tempo;
        EXPECT_NEAR(openmpt_module_get_duration_seconds(l.mod), c.orders * 64 * rowSeconds, 0.01);
        // Seeking into the middle of the last order shows that it exists and really has a row 32.
        openmpt_module_set_position_order_row(l.mod, c.orders - 1, 32);
        EXPECT_EQ(openmpt_module_get_current_order(l.mod), c.orders - 1);
        EXPECT_EQ(openmpt_module_get_current_row(l.mod), 32);
        openmpt_module_destroy(l.mod);
    }
}

TEST(S3mWriter, CellsAndHeaderRoundTrip)
{
    S3mSong song;
    song.name = "round trip";
    song.channelCount = 9;
    S3mSample a;
    a.name = "eight";
    a.pcm.assign(100, 1000);
    a.sixteenBit = false;
    a.loop = true;
    a.loopStart = 10;
    // The loop end is exclusive, so 100 is the largest value allowed for 100 samples.
    a.loopEnd = 100;
    S3mSample b;
    b.name = "sixteen";
    b.pcm.assign(33, -1000);
    song.samples = {a, b};
    AddS3mPattern(song);
    AddS3mPattern(song);
    // Pattern 1 plays first and pattern 0 last, so a writer that ignored the order list would be
    // noticed.
    song.orders = {1, S3M_ORDER_SKIP, 0};  // odd count: the writer pads it

    SetS3mCell(song, 1, 0, 0, S3mNote(4, 0), 1, S3M_VOLUME_NONE);                   // note only
    SetS3mCell(song, 1, 1, 8, S3M_NOTE_NONE, 0, 17);                                // volume only
    SetS3mCell(song, 1, 2, 4, S3M_NOTE_NONE, 0, S3M_VOLUME_NONE, S3mCommand('H'), 0x42);  // effect only
    // 64 is the top of the volume range, and 140 does not fit a signed byte, so a sign slip in the
    // parameter would show.
    SetS3mCell(song, 1, 3, 3, S3mNote(7, 11), 2, 64, S3mCommand('T'), 140);        // everything
    SetS3mCell(song, 1, 4, 3, S3M_NOTE_CUT, 0, S3M_VOLUME_NONE);
    // Row 63 of channel 8 is the last cell of the pattern. Volume 0 is a real value here, unlike
    // S3M_VOLUME_NONE.
    SetS3mCell(song, 0, 63, 8, S3mNote(1, 2), 2, 0, S3mCommand('D'), 0x0F);        // last cell
    SetS3mCell(song, 0, 64, 0, S3mNote(4, 0), 1, 10);                               // outside: ignored

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteS3m(song, bytes));
    // The fixed S3M header is 0x60 bytes long. This has to be an assertion, because the lines
    // below index into it.
    ASSERT_GE(bytes.size(), size_t(0x60));
    EXPECT_EQ(std::string(bytes.begin() + 0x2C, bytes.begin() + 0x30), "SCRM");
    // The count is stored low byte first. Three orders plus one of padding make 4.
    EXPECT_EQ(bytes[0x20] | bytes[0x21] << 8, 4);  // order count kept even
    // S3M addresses its blocks in units of 16 bytes, and the file itself is filled up to such a
    // unit.
    EXPECT_EQ(bytes.size() % 16, 0u);

    Loaded l = Load(bytes);
    ASSERT_NE(l.mod, nullptr);
    EXPECT_EQ(l.log, "");
    // libopenmpt hands out strings the caller frees.
    auto text = [](const char *s) {
        // The copy must be made before the string is freed. A null result becomes an empty string,
        // so a missing value fails the comparison instead of crashing.
        std::string copy = s ? s : "";
        openmpt_free_string(s);
        return copy;
    };
    EXPECT_EQ(text(openmpt_module_get_metadata(l.mod, "title")), "round trip");
    EXPECT_EQ(openmpt_module_get_num_channels(l.mod), 9);
    EXPECT_EQ(openmpt_module_get_num_samples(l.mod), 2);
    // This index counts from 0, so 1 is the second sample, while the instrument numbers in cells
    // count from 1.
    EXPECT_EQ(text(openmpt_module_get_sample_name(l.mod, 1)), "sixteen");
    EXPECT_EQ(openmpt_module_get_order_pattern(l.mod, 0), 1);
    // The skip marker keeps its slot, so pattern 0 is still found at order 2.
    EXPECT_EQ(openmpt_module_get_order_pattern(l.mod, 2), 0);

    auto cell = [&](int p, int r, int c, int what) {
        return int(openmpt_module_get_pattern_row_channel_command(l.mod, p, r, c, what));
    };
    auto effect = [&](int p, int r, int c) {
        return text(openmpt_module_format_pattern_row_channel_command(l.mod, p, r, c, OPENMPT_MODULE_COMMAND_EFFECT));
    };
    EXPECT_EQ(cell(1, 0, 0, OPENMPT_MODULE_COMMAND_NOTE), OpenmptNote(4, 0));
    EXPECT_EQ(cell(1, 0, 0, OPENMPT_MODULE_COMMAND_INSTRUMENT), 1);
    // Looks at the kind of volume command, not its value: 0 means the volume column is empty,
    // which a volume of 0 would not be.
    EXPECT_EQ(cell(1, 0, 0, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT), 0);
    EXPECT_EQ(cell(1, 1, 8, OPENMPT_MODULE_COMMAND_NOTE), 0);
    EXPECT_EQ(cell(1, 1, 8, OPENMPT_MODULE_COMMAND_VOLUME), 17);
    // Effects are compared by their formatted letter, since libopenmpt keeps its own numbering for
    // them.
    EXPECT_EQ(effect(1, 2, 4), "H");
    EXPECT_EQ(cell(1, 2, 4, OPENMPT_MODULE_COMMAND_PARAMETER), 0x42);
    EXPECT_EQ(cell(1, 3, 3, OPENMPT_MODULE_COMMAND_NOTE), OpenmptNote(7, 11));
    EXPECT_EQ(cell(1, 3, 3, OPENMPT_MODULE_COMMAND_INSTRUMENT), 2);
    EXPECT_EQ(cell(1, 3, 3, OPENMPT_MODULE_COMMAND_VOLUME), 64);
    EXPECT_EQ(effect(1, 3, 3), "T");
    EXPECT_EQ(cell(1, 3, 3, OPENMPT_MODULE_COMMAND_PARAMETER), 140);
    EXPECT_EQ(cell(1, 4, 3, OPENMPT_MODULE_COMMAND_NOTE), 254);  // note cut
    EXPECT_EQ(cell(0, 63, 8, OPENMPT_MODULE_COMMAND_NOTE), OpenmptNote(1, 2));
    EXPECT_EQ(cell(0, 63, 8, OPENMPT_MODULE_COMMAND_VOLUME), 0);
    EXPECT_EQ(effect(0, 63, 8), "D");
    // Cells that were never set stay empty.
    EXPECT_EQ(cell(1, 5, 3, OPENMPT_MODULE_COMMAND_NOTE), 0);
    EXPECT_EQ(cell(0, 0, 0, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT), 0);
    openmpt_module_destroy(l.mod);
}

// A sine stored as 8 or 16 bits must play back as that sine: a sign or byte-order slip in
// the PCM conversion turns it into a buzz with a different pitch or crest factor.
TEST(S3mWriter, SamplesPlayAsWritten)
{
    for (bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
        S3mSong song = MakeSimpleS3m(1, 6, 125);
        song.samples[0].sixteenBit = sixteen;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(WriteS3m(song, bytes));
        Loaded l = Load(bytes);
        ASSERT_NE(l.mod, nullptr);
        std::vector<float> left(44100), right(44100);
        // One second is requested from a song of 64 * 0.12 = 7.68 s, so a short read means
        // playback broke off.
        ASSERT_EQ(openmpt_module_read_float_stereo(l.mod, 44100, left.size(), left.data(), right.data()), left.size());
        openmpt_module_destroy(l.mod);

        // Skip the note's onset, then count rising zero crossings over 0.5 s.
        int crossings = 0;
        double peak = 0, sum = 0, squares = 0;
        // Starts 0.1 s in, which also makes the i - 1 below valid on the first pass.
        for (size_t i = 4410; i < 4410 + 22050; i++) {
            // Adding both channels makes the result independent of where the note is panned.
            double v = left[i] + right[i];
            if (left[i - 1] + right[i - 1] < 0 && v >= 0)
                crossings++;
            peak = std::max(peak, std::fabs(v));
            sum += v;
            squares += v * v;
        }
        double rms = std::sqrt(squares / 22050);
        // One rising crossing per cycle gives 261.6 * 0.5 = 130.8. The tolerance covers partial
        // cycles at the ends of the window.
        EXPECT_NEAR(crossings, 130.8, 2.0);  // C-4 at 261.6 Hz
        // Peak over RMS is about 1.414 for a sine, but 1 for a square wave.
        EXPECT_NEAR(peak / rms, std::sqrt(2.0), 0.06);
        // A sine averages to zero, so a constant offset, as from mixing up signed and unsigned
        // samples, shows here.
        EXPECT_LT(std::fabs(sum / 22050), rms * 0.02);
    }
}

// Each case damages one thing in a song that is otherwise valid, so the refusal can be put down to
// that one thing.
TEST(S3mWriter, RefusesSongsItCannotWrite)
{
    struct Case {
        const char *what;
        void (*spoil)(S3mSong &);
    } cases[] = {
        {"no orders", [](S3mSong &s) { s.orders.clear(); }},
        {"order names a missing pattern", [](S3mSong &s) { s.orders.push_back(7); }},
        {"too many orders", [](S3mSong &s) { s.orders.assign(S3M_MAX_ORDERS + 1, 0); }},
        {"no channels", [](S3mSong &s) { s.channelCount = 0; }},
        {"33 channels", [](S3mSong &s) { s.channelCount = 33; }},
        {"pattern of the wrong size", [](S3mSong &s) { s.patterns[1].cells.pop_back(); }},
        {"loop beyond the sample", [](S3mSong &s) { s.samples[0].loopEnd = 65; }},
        {"empty loop", [](S3mSong &s) { s.samples[0].loopStart = s.samples[0].loopEnd; }},
        {"too many samples", [](S3mSong &s) { s.samples.resize(S3M_MAX_SAMPLES + 1); }},
        {"speed 0", [](S3mSong &s) { s.speed = 0; }},
        {"patterns beyond 1 MiB", [](S3mSong &s) {
             // 32 channels with every cell filled: about 12 kB per pattern, 200 patterns.
             s.channelCount = 32;
             // The old patterns were made for another channel count and would be refused for their
             // size, hiding the limit this case is after.
             s.patterns.clear();
             // A full cell takes 6 bytes, so a pattern is 32 * 64 * 6 = 12288 bytes plus row ends,
             // and about 85 of them pass 1 MiB.
             while (s.patterns.size() < size_t(S3M_MAX_PATTERNS))
                 AddS3mPattern(s);
             for (S3mPattern &p : s.patterns)
                 for (S3mCell &c : p.cells)
                     c = S3mCell{S3mNote(4, 0), 1, 32, S3mCommand('H'), 0x11};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh song each time keeps one case's damage out of the next.
        S3mSong song = MakeSimpleS3m(3, 6, 125);
        c.spoil(song);
        // Starts with leftover bytes, so the check below proves that a refusal empties the output
        // and does not merely leave it alone.
        std::vector<uint8_t> bytes(5, 0xAA);
        EXPECT_FALSE(WriteS3m(song, bytes));
        EXPECT_TRUE(bytes.empty());
    }
}

}  // namespace
