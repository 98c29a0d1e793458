// What it costs to make a scene's buffers again instead of keeping them in a keyframe: each
// start function of the script timed from the same engine state (the one after start-up, given
// back before every call), on the real data set. Beside the time, counters say how the start's
// result depends on where it starts from:
//   made_KB   the bytes of the blocks it makes
//   draws     the shared C-library random sequence's draws it takes (every block comes filled
//             with them, so each later buffer and particle depends on all of them)
//   random_KB the bytes of kept state and kept (not scratch) blocks that come out otherwise
//             when the random sequences stand elsewhere at the call: what a rebuild gets right
//             only from the same position
//   order_KB  the same when one block more was made before (numbers and addresses shift)
// The resumes and the shake only set a few numbers and are left out. The weave's mixing
// table is read from the file its first start saved in the scratch directory, as a player's
// second run does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/support/bench_support.h"
#include "core/numeric.h"
#include "core/screen.h"
#include "core/state.h"
#include "endseq/font.h"
#include "endseq/greetings.h"
#include "scenes/beams.h"
#include "scenes/blobs.h"
#include "scenes/circler.h"
#include "scenes/feedback.h"
#include "scenes/pictures.h"
#include "scenes/raytrace.h"
#include "scenes/ripple.h"
#include "scenes/sq.h"
#include "scenes/weave.h"

namespace {

std::vector<uint8_t> Base;  // the state every start is called from

bool StartThenStopWeave(uint32_t tick) { return StartWeave(tick) && StopWeave(tick); }

struct Start {
    const char *name;
    EventFunction start;
    uint32_t tick;
    EventFunction before;  // what the script has called first, where the start needs it
};

const Start Starts[] = {
    {"StartWeave", StartWeave, 70, nullptr},
    {"ShowLogoPicture", ShowLogoPicture, 1680, StartThenStopWeave},
    {"StartRipple", StartRipple, 2310, nullptr},
    {"StartBeams", StartBeams, 4900, nullptr},
    {"StartRaytrace", StartRaytrace, 6230, nullptr},
    {"StartSq", StartSq, 1680, nullptr},
    {"StartBlobs", StartBlobs, 15120, nullptr},
    {"ShowFullPicture", ShowFullPicture, 16800, nullptr},
    {"StartFeedback", StartFeedback, 17850, nullptr},
    {"StartCircler", StartCircler, 18900, nullptr},
    {"ShowCentredPicture", ShowCentredPicture, 21280, nullptr},
    {"PrepareEndSequence", PrepareEndSequence, 21700, nullptr},
    {"StartEndSequence", StartEndSequence, 21840, PrepareEndSequence},
};

void *ItemAddress(const char *name)
{
    for (const StateItem *it : StateItems())
        if (strcmp(it->name, name) == 0)
            return it->address;
    return nullptr;
}

// The generators' own state: what differs by design between the runs compared.
bool IsGenerator(const StateItem *it)
{
    return strcmp(it->name, "LibraryRandomState") == 0 || strncmp(it->name, "NoiseS", 6) == 0;
}

// Every kept number but the generators' and every kept block's contents but skip's, in order.
std::vector<uint8_t> Outcome(const void *skip)
{
    std::vector<uint8_t> out;
    for (const StateItem *it : StateItems())
        if (it->kind == StatePlain && !IsGenerator(it))
            out.insert(out.end(), (uint8_t *)it->address, (uint8_t *)it->address + it->size);
    std::vector<const BlockHeader *> blocks;
    for (const BlockHeader *h = LiveBlocks; h; h = h->next)
        if (h + 1 != skip && !h->scratch)  // a scratch block's contents are never kept
            blocks.push_back(h);
    std::sort(blocks.begin(), blocks.end(), [](auto *a, auto *b) { return a->id < b->id; });
    for (const BlockHeader *h : blocks)
        out.insert(out.end(), (const uint8_t *)(h + 1), (const uint8_t *)(h + 1) + h->size);
    return out;
}

size_t Differing(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        n += a[i] != b[i];
    return n;
}

// One call from the base state: the generators moved on by shift draws first, and one block
// more made first where extraBlock; what it leaves.
std::vector<uint8_t> Call(const Start &s, int shift, bool extraBlock)
{
    RestoreState(Base.data(), Base.size());
    if (s.before)
        s.before(s.tick);
    for (int i = 0; i < shift; i++) {
        LibraryRandom();
        NoiseRandom();
    }
    void *extra = extraBlock ? EngineAlloc(64) : nullptr;
    s.start(s.tick);
    return Outcome(extra);
}

void TimeStart(benchmark::State &state, const Start &s)
{
    uint32_t *random = (uint32_t *)ItemAddress("LibraryRandomState");
    std::vector<uint8_t> plain = Call(s, 0, false);
    int64_t made = 0;  // the blocks live after less those before: negative where it frees
    for (const BlockHeader *h = LiveBlocks; h; h = h->next)
        made += h->size;
    RestoreState(Base.data(), Base.size());
    if (s.before)
        s.before(s.tick);
    uint32_t from = *random;
    for (const BlockHeader *h = LiveBlocks; h; h = h->next)
        made -= h->size;
    s.start(s.tick);
    uint32_t to = *random, draws = 0;
    for (uint32_t r = from; r != to && draws < (1u << 26); draws++)
        r = r * 214013u + 2531011u;
    size_t random_bytes = Differing(plain, Call(s, 1, false));
    size_t order_bytes = Differing(plain, Call(s, 0, true));

    double total = 0;
    for (auto _ : state) {
        RestoreState(Base.data(), Base.size());
        if (s.before)
            s.before(s.tick);
        double start = BenchNow();
        s.start(s.tick);
        double took = BenchNow() - start;
        state.SetIterationTime(took);
        total += took;
    }
    RestoreState(Base.data(), Base.size());
    state.counters["made_KB"] = (double)made / 1e3;
    state.counters["draws"] = draws;
    state.counters["random_KB"] = random_bytes / 1e3;
    state.counters["order_KB"] = order_bytes / 1e3;
    state.counters["ms"] = total / state.iterations() * 1e3;
}

}  // namespace

int main(int argc, char **argv)
{
    StartBench(&argc, argv, WallClock);
    BuildSineTable();
    OpenBenchArchive("bench_scene_starts", "the pictures are noise");
    if (!EnterScratchDirectory())
        return 1;
    LoadFont(&TextFont, "GFX\\FONT2.FNT");
    SetScreenMode(DrawIntoBuffer, Screen320x200);
    CaptureState(&Base);
    // The weave's first start computes its mixing table and saves it; the timed ones read it.
    StartWeave(70);
    for (const Start &s : Starts)
        benchmark::RegisterBenchmark(s.name, TimeStart, s)
            ->UseManualTime()
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
    int status = RunBench();
    LeaveScratchDirectory();
    return status;
}
