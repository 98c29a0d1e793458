// What the scene and end-sequence benchmarks share: the clock they time with, the 64000-byte
// ShowFrame copy their frames are measured against, the data set beside the program, and a
// scratch working directory for the weave's mixing table.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Wall time, or the CPU time of this thread or of the whole process where a machine busy with
// other work would skew wall time. Each program keeps one clock for all its figures.
enum BenchClockKind { WallClock, ThreadCpuClock, ProcessCpuClock };
extern BenchClockKind BenchClock;

// Seconds on the BenchClock.
double BenchNow();

// One ShowFrame copy in the 320x200 mode, in seconds, as the ShowFrameCopy benchmark timed
// it. Register ShowFrameCopy before the benchmarks that report against it.
extern double ShowFrameSeconds;
void ShowFrameCopy(benchmark::State &state);

// The mean seconds of one iteration since start, reported as the counter "ShowFrames": that
// time as a multiple of one ShowFrame copy.
double ReportShowFrames(benchmark::State &state, double start);

// Calls frame(++tick) once an iteration, from the given tick on; returns and reports the mean
// as ReportShowFrames does.
double TimeFrames(benchmark::State &state, bool (*frame)(uint32_t tick), uint32_t tick);

// As TimeFrames from tick 0 for a scene that shakes: the shake idle (a plain copy), or, when
// shaking, started again whenever it has died down below one pixel.
double TimeShakenFrames(benchmark::State &state, bool (*frame)(uint32_t tick), bool shaking);

// Opens VANTREL.DAT beside the program; without it, says on stderr what the frames show
// instead ("PROGRAM: PATH not found; WITHOUT").
void OpenBenchArchive(const char *program, const char *without);

// The weave may save its mixing table under the working directory: programs that run it work
// in a fresh directory under /tmp. False when there is none to work in.
bool EnterScratchDirectory();
// Removes the scratch directory with the table the weave may have left in it.
void LeaveScratchDirectory();

// A 640x480 frame of noise, the same for the same seed: no row repeats and nothing packs.
std::vector<uint32_t> NoiseFrame(uint32_t seed);

// Reads the benchmark flags and picks the clock.
void StartBench(int *argc, char **argv, BenchClockKind clock);
// Runs the benchmarks the flags chose; main's exit status.
int RunBench();
