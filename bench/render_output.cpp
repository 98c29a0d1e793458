// What demo_render spends on a frame besides the engine: the hash of the frame as written,
// the enlargement, and the hand-over to the writer's thread.
//
// Goals: the hash of a 640x480 frame well under zlib's and libdeflate's CRC-32 of it; an
// enlarged frame's hash well under a CRC of the whole enlarged buffer; the hand-over about one
// memcpy.
#include "apps/render/crc32.h"
#include "apps/render/frame_crc.h"
#include "apps/render/frame_queue.h"
#include "apps/render/picture.h"
#include "bench/support/bench_support.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <vector>

namespace {

// A frame as most scenes leave it: a 320x200 picture doubled into a band between black lines.
const std::vector<uint32_t> &Frame()
{
    static std::vector<uint32_t> frame = [] {
        std::vector<uint32_t> f(640 * 480, 0);
        uint32_t seed = 1;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                seed = seed * 1103515245u + 12345u;
                uint32_t p = (seed >> 8) & 0xFCFCFC;
                for (int k = 0; k < 4; k++)
                    f[(40 + 2 * y + k / 2) * 640 + 2 * x + k % 2] = p;
            }
        return f;
    }();
    return frame;
}

PictureSize Size(int which)
{
    PictureSize size;
    static const char *const frames[] = {"1080p", "1440p", "2160p"};
    if (which <= 4)
        PictureForScale(which, &size);
    else
        PictureForFrame(frames[which - 5], &size);
    return size;
}

const char *SizeName(int which)
{
    static const char *const names[] = {"", "1x", "2x", "3x", "4x", "1080p", "1440p", "2160p"};
    return names[which];
}

void HashZlib(benchmark::State &state)
{
    const std::vector<uint32_t> &f = Frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, (const Bytef *)f.data(), (uInt)(f.size() * 4)));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.size() * 4);
}
BENCHMARK(HashZlib)->Name("Hash/640x480/zlib");

void HashLibdeflate(benchmark::State &state)
{
    const std::vector<uint32_t> &f = Frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(libdeflate_crc32(0, f.data(), f.size() * 4));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.size() * 4);
}
BENCHMARK(HashLibdeflate)->Name("Hash/640x480/libdeflate");

// Ours by each method this processor runs: 0 tables, 1 128-bit folding, 2 512-bit folding.
void HashMethod(benchmark::State &state)
{
    const std::vector<uint32_t> &f = Frame();
    CrcMethod method = (CrcMethod)state.range(0);
    if (method > BestCrcMethod()) {
        state.SkipWithError("not on this processor");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32With(method, 0, f.data(), f.size() * 4));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.size() * 4);
}
BENCHMARK(HashMethod)->Name("Hash/640x480/method")->DenseRange(0, 2);

// The hash of the frame as enlarged to each size (bytes: the enlarged frame's).
void Hash(benchmark::State &state)
{
    PictureSize size = Size((int)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameCrc(Frame().data(), size));
    state.SetLabel(SizeName((int)state.range(0)));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size.width * size.height * 4);
}
BENCHMARK(Hash)->Name("Hash/ours")->DenseRange(1, 7);

// A 640x480 scene's frame: no row repeats, every row is enlarged and read.
void HashDistinctRows(benchmark::State &state)
{
    static std::vector<uint32_t> frame = NoiseFrame(7);
    PictureSize size = Size((int)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameCrc(frame.data(), size));
    state.SetLabel(SizeName((int)state.range(0)));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size.width * size.height * 4);
}
BENCHMARK(HashDistinctRows)->Name("Hash/ours/distinct rows")->DenseRange(5, 7);

// Our CRC over the whole enlarged buffer, which the hash above avoids writing.
void HashWhole(benchmark::State &state)
{
    PictureSize size = Size((int)state.range(0));
    std::vector<uint32_t> out((size_t)size.width * size.height);
    EnlargeFrame(Frame().data(), size, out.data(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(0, out.data(), out.size() * 4));
    state.SetLabel(SizeName((int)state.range(0)));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)out.size() * 4);
}
BENCHMARK(HashWhole)->Name("Hash/whole")->Arg(5)->Arg(7);

void Enlarge(benchmark::State &state)
{
    PictureSize size = Size((int)state.range(0));
    std::vector<uint32_t> out((size_t)size.width * size.height);
    for (auto _ : state) {
        EnlargeFrame(Frame().data(), size, out.data(), false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(SizeName((int)state.range(0)));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)out.size() * 4);
}
BENCHMARK(Enlarge)->DenseRange(2, 7);

bool Ignore(const QueuedFrame &) { return true; }

// The engine's side of the queue: a copy into a free slot and a wake-up of the writer.
void HandOver(benchmark::State &state)
{
    StartFrameQueue(8, Ignore);
    for (auto _ : state)
        QueueFrame(Frame().data(), 0, 0, 0);
    FinishFrameQueue();
    state.SetBytesProcessed((int64_t)state.iterations() * 640 * 480 * 4);
}
BENCHMARK(HandOver)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
