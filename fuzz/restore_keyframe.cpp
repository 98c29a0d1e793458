// Keyframes as a crafted store would give them: a real keyframe of the demo (from the build's
// store) with some of its kept values changed, given back, and a second of the demo played on
// from it. A snapshot the checks refuse leaves the engine as it was; one they let through must
// run without a fault.
//
// Input: two bytes pick the keyframe; then any number of changes of 8 bytes each: the item
// (two bytes, among the kept variables, pointers and function pointers, in the registry's
// order), the byte within it (two bytes), how (one byte: bits 0-1 the width, 1, 2 or 4 bytes;
// bit 2 adds the value instead of setting it) and the value (three bytes, sign-extended).
//
// The data set and the store are the native tree's: the program runs in the folder above its
// own (<build>/fuzz/..), or in $VANTREL_BUILD_DIR; the paths it is given are made absolute first.
// Without a store of this build it plays the demo's first half minute and takes its keyframes.
#include <libgen.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/demo.h"
#include "core/keyframes.h"
#include "core/state.h"
#include "platform/offline/offline.h"
#include "script/script.h"

namespace {

// Where each item's bytes lie in a snapshot (after its 16-byte header), for the items a
// snapshot holds bytes of.
struct Span {
    size_t at, size;
};
std::vector<Span> Spans;
std::vector<uint32_t> KeyTicks;  // the store's keyframes
std::vector<uint8_t> Snapshot;

bool NoFrame(const uint32_t *, uint32_t, int32_t, int32_t, void *) { return true; }

void LayOutItems()
{
    size_t at = 16;
    for (const StateItem *it : StateItems()) {
        size_t size = it->kind == StatePlain     ? it->size
                      : it->kind == StatePointer ? (size_t)it->size * 8
                      : it->kind == StateCallback ? 4
                                                  : 0;
        if (size)
            Spans.push_back({at, size});
        at += size;
    }
}

uint32_t Get(const uint8_t *p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v |= (uint32_t)p[i] << (8 * i);
    return v;
}

void Change(const uint8_t *record)
{
    const Span &span = Spans[Get(record, 2) % Spans.size()];
    static const size_t Widths[4] = {1, 2, 4, 4};
    const size_t width = Widths[record[4] & 3];
    uint32_t value = Get(record + 5, 3);
    value |= (value & 0x800000) ? 0xFF000000u : 0;  // small negative values too
    const size_t at = span.at + Get(record + 2, 2) % span.size;
    const size_t n = at + width <= span.at + span.size ? width : span.at + span.size - at;
    uint32_t was = Get(Snapshot.data() + at, (int)n);
    uint32_t now = (record[4] & 4) ? was + value : value;
    for (size_t i = 0; i < n; i++)
        Snapshot[at + i] = (uint8_t)(now >> (8 * i));
}

}  // namespace

// The arguments naming files or folders (inputs, corpora, where artifacts go) as absolute
// paths, for the program that has changed its folder.
void MakePathsAbsolute(int *argc, char ***argv)
{
    static std::vector<std::string> args;
    static std::vector<char *> pointers;
    char here[4096];
    if (!getcwd(here, sizeof here))
        return;
    static const char *const named[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict="};
    for (int i = 0; i < *argc; i++) {
        std::string arg = (*argv)[i], flag;
        for (const char *n : named)
            if (arg.rfind(n, 0) == 0)
                flag = n;
        std::string path = arg.substr(flag.size());
        if (i > 0 && (!flag.empty() || arg[0] != '-') && !path.empty() && path[0] != '/')
            arg = flag + here + "/" + path;
        args.push_back(arg);
    }
    for (std::string &a : args)
        pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    *argv = pointers.data();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    MakePathsAbsolute(argc, argv);
    const char *env = getenv("VANTREL_BUILD_DIR");
    std::string dir;
    if (env && *env) {
        dir = env;
    } else {
        std::string self = (*argv)[0];
        dir = std::string(dirname(&self[0])) + "/..";  // relative to the folder it was started in
    }
    if (chdir(dir.c_str()) != 0 || access("VANTREL.DAT", R_OK) != 0) {
        fprintf(stderr, "fuzz_restore_keyframe: no VANTREL.DAT in %s; build the native tree "
                        "first (make build)\n", dir.c_str());
        exit(1);
    }
    OfflineRun run;
    run.frame = NoFrame;
    SetOfflineRun(run);
    StartDemo(TimelineScript, TimelineScriptRows, PrepareTimelineScript);
    SetSceneNames(TimelineSceneName);
    uint32_t k;
    if (!FindKeyframe(UINT32_MAX, &k)) {
        // A store of another build (the two trees built from different sources): the first
        // half minute's keyframes, made as the demo plays.
        fprintf(stderr, "fuzz_restore_keyframe: playing the first half minute for its keyframes\n");
        while (RunDemoPass() && Tick < 70 * 30) {
        }
    }
    for (uint32_t t = UINT32_MAX; FindKeyframe(t, &k); t = k - 1) {
        KeyTicks.insert(KeyTicks.begin(), k);
        if (k == 0)
            break;
    }
    if (KeyTicks.empty())
        exit(1);
    LayOutItems();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t tick = KeyTicks[Get(data, 2) % KeyTicks.size()];
    SeekDemo(tick);  // the keyframe itself, nothing run past it
    if (!CaptureState(&Snapshot))
        return 0;
    for (size_t at = 2; at + 8 <= size; at += 8)
        Change(data + at);
    if (!RestoreState(Snapshot.data(), Snapshot.size()))
        return 0;  // refused: the engine is at the keyframe as it was
    for (int i = 0; i < 70; i++)
        if (!RunDemoPass())
            break;
    return 0;
}
