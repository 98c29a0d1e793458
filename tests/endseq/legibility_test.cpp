// How well the end sequence reads on our data set. Orders 42 to 48 are played three times at
// once, each run in a process of its own: as shipped, with every end-text line blanked to
// spaces (same layout and timing, as a loose ENDTEXT.TXT), and blanked with the greeting logos
// left out too (loose files that do not load). A fourth process draws the end text alone on
// black with the engine's own page code, call for call with the shipped run: where that adds
// light are the text's own pixels.
//
// Text contrast: on the text's pixels, the WCAG ratio between the shipped frame and the
// blanked one, averaged per frame. Logo contrast: on a logo's lettering, the ratio between
// the blanked frame and the one without logos, averaged over every frame that shows the logo
// whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/demo.h"
#include "script/script.h"
#include "core/screen.h"
#include "core/timeline.h"
#include "platform/offline/offline.h"
#include "endseq/endtext.h"
#include "endseq/font.h"
#include "endseq/greetings.h"
#include "resources/archive.h"
#include "tests/support/child_run.h"

namespace {

const int W = 320, H = 200, Pixels = W * H;
const int FirstOrder = 42, LastOrder = 48;
int PageCount = 1;  // pages of the shipped text, counted by BlankText

// ------------------------------------------------------------------ pipes and processes

bool WriteAll(int fd, const void *data, size_t size)
{
    const char *p = (const char *)data;
    while (size) {
        ssize_t n = write(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

bool ReadAll(int fd, void *data, size_t size)
{
    char *p = (char *)data;
    while (size) {
        ssize_t n = read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// The 320x200 picture inside a 640x480 output frame (every pixel is a 2x2 block).
void TakeScreen(const uint32_t *output, uint32_t *screen)
{
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            screen[y * W + x] = output[(40 + 2 * y) * 640 + 2 * x];
}

bool InWindow(int32_t order) { return order >= FirstOrder && order <= LastOrder; }

// A run that sends its window frames, tick first, down a pipe.
int FrameOut = -1;
bool SendFrame(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t, void *)
{
    if (!InWindow(order))
        return order < FirstOrder;  // nothing more is wanted after the window
    static uint32_t screen[Pixels];
    TakeScreen(pixels, screen);
    return WriteAll(FrameOut, &tick, 4) && WriteAll(FrameOut, screen, sizeof screen);
}

// Starts the demo in a child working in directory; returns the read end of its frame pipe.
int StartSendingRun(const std::string &directory, pid_t *pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    fflush(nullptr);
    *pid = fork();
    if (*pid == 0) {
        close(fds[0]);
        FrameOut = fds[1];
        if (chdir(directory.c_str()) != 0)
            _exit(99);
        OfflineRun run;
        run.frame = SendFrame;
        SetOfflineRun(run);
        RunDemo();
        _exit(0);
    }
    close(fds[1]);
    return fds[0];
}

// The text alone: takes each end-sequence time t the shipped run draws, in order, draws the
// end text for it on a black screen and, when asked, sends the screen back.
void DrawTextAlone(int in, int out)
{
    OpenStartupArchive("VANTREL.DAT");
    LoadFont(&TextFont, "GFX\\FONT2.FNT");
    BuildTextShades();
    if (!OpenTrueColourScreen(W, H) || !OpenEndText("ENDTEXT.TXT"))
        _exit(98);
    int32_t request[2];  // t, and whether the screen is wanted
    while (ReadAll(in, request, sizeof request)) {
        memset(TrueColourScreen, 0, Pixels * 4);
        EndTextFrame(request[0]);
        if (request[1] && !WriteAll(out, TrueColourScreen, Pixels * 4))
            break;
    }
    _exit(0);
}

// ------------------------------------------------------------------ contrast

double Linear[256];

void BuildLinear()
{
    for (int c = 0; c < 256; c++) {
        double v = c / 255.0;
        Linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
}

double Luminance(uint32_t rgb)
{
    return 0.2126 * Linear[(rgb >> 16) & 255] + 0.7152 * Linear[(rgb >> 8) & 255] + 0.0722 * Linear[rgb & 255];
}

double Ratio(uint32_t a, uint32_t b)
{
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// ------------------------------------------------------------------ the measuring run

struct Tally {
    std::vector<double> textFrames;  // mean ratio of each text frame
    std::vector<int> textPage;       // the page each text frame fades in
    double overLogoSum = 0, clearSum = 0;  // text pixels over a logo, and clear of logos
    long overLogo = 0, clear = 0;
    double logoSum[LogoCount] = {};
    double logoWorst[LogoCount];
    long logoPixels[LogoCount] = {};
    std::string failure;
};

struct Measure {
    int blankIn = -1, bareIn = -1, toText = -1, fromText = -1;
    uint32_t lastT = 0xFFFFFFFF;
    const TextPage *lastPage = nullptr;
    int page = -1;
    Tally tally;
    uint32_t blank[Pixels], bare[Pixels], text[Pixels], shipped[Pixels];
    uint8_t logoAt[Pixels];
};
Measure *M;

// Which logo (or 255) lights each screen pixel with its lettering at end time t, placed as
// the scroller places them: colours with a component of at least 64, not the faint glows and
// rims. Only logos wholly on the screen are mapped.
void MapLogos(uint32_t t, uint8_t *at)
{
    memset(at, 255, Pixels);
    int32_t s = (int32_t)(t >> 2) - 270;
    for (int i = 0; i < LogoCount; i++) {
        int x = (i & 1) ? 310 - LogoWidth[i] : 10;
        int y = (i & 1) ? 35 * i - s : 160 + s - 35 * i;
        if (LogoWidth[i] == 0 || x < 0 || y < 0 || y + LogoHeight[i] > H)
            continue;
        for (int r = 0; r < LogoHeight[i]; r++)
            for (int c = 0; c < LogoWidth[i]; c++) {
                uint32_t colour = LogoColours[i][LogoPixels[i][r * LogoWidth[i] + c]];
                if ((colour >> 22 & 255) >= 64 || (colour >> 12 & 255) >= 64 || (colour >> 2 & 255) >= 64)
                    at[(y + r) * W + x + c] = (uint8_t)i;
            }
    }
}

bool MeasureFrame(const uint32_t *pixels, uint32_t tick, int32_t order, int32_t, void *)
{
    Measure &m = *M;
    if (order > LastOrder)
        return false;
    if (FrameCallback != EndSequenceFrame)
        return true;
    uint32_t t = tick - EndStartTick;
    if (t == m.lastT)
        return true;
    m.lastT = t;
    // Page count: the page buffers swap whenever a page loads.
    if (EndTextNewPage() != m.lastPage) {
        m.lastPage = EndTextNewPage();
        m.page++;
    }
    int32_t request[2] = {(int32_t)t, InWindow(order)};
    if (!WriteAll(m.toText, request, sizeof request)) {
        m.tally.failure = "the text process stopped";
        return false;
    }
    if (!InWindow(order))
        return true;
    uint32_t blankTick, bareTick;
    if (!ReadAll(m.fromText, m.text, sizeof m.text) || !ReadAll(m.blankIn, &blankTick, 4) ||
        !ReadAll(m.blankIn, m.blank, sizeof m.blank) || !ReadAll(m.bareIn, &bareTick, 4) ||
        !ReadAll(m.bareIn, m.bare, sizeof m.bare)) {
        m.tally.failure = "a companion run stopped early";
        return false;
    }
    if (blankTick != tick || bareTick != tick) {
        m.tally.failure = "the runs drifted apart at tick " + std::to_string(tick);
        return false;
    }
    TakeScreen(pixels, m.shipped);
    MapLogos(t, m.logoAt);

    double sum = 0;
    long count = 0;
    for (int k = 0; k < Pixels; k++) {
        // The text alone must account for every difference the text makes; anything else
        // means the text process lost step with the shipped run.
        if (m.shipped[k] != m.blank[k] && !(m.text[k] & 0x3FCFF3FC)) {
            m.tally.failure = "the text changed a pixel it does not cover at tick " + std::to_string(tick);
            return false;
        }
        if (m.text[k] & 0x3FCFF3FC) {
            double ratio = Ratio(m.shipped[k], m.blank[k]);
            sum += ratio;
            count++;
            if (m.logoAt[k] != 255) {
                m.tally.overLogoSum += ratio;
                m.tally.overLogo++;
            } else {
                m.tally.clearSum += ratio;
                m.tally.clear++;
            }
        }
    }
    if (count) {
        m.tally.textFrames.push_back(sum / count);
        m.tally.textPage.push_back(m.page % PageCount);
    }

    double logoSum[LogoCount] = {};
    long logoCount[LogoCount] = {};
    for (int k = 0; k < Pixels; k++)
        if (m.logoAt[k] != 255) {
            logoSum[m.logoAt[k]] += Ratio(m.blank[k], m.bare[k]);
            logoCount[m.logoAt[k]]++;
        }
    for (int i = 0; i < LogoCount; i++)
        if (logoCount[i]) {
            m.tally.logoSum[i] += logoSum[i];
            m.tally.logoPixels[i] += logoCount[i];
            m.tally.logoWorst[i] = std::min(m.tally.logoWorst[i], logoSum[i] / logoCount[i]);
        }
    return true;
}

// The shipped end text with the text of every line replaced by as many spaces; counts the
// pages up to the end of the text.
std::string BlankText(const std::string &text)
{
    std::string out;
    int pages = 0;
    bool ended = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at = end == std::string::npos ? text.size() : end + 1;
        std::vector<char> clean(line.begin(), line.end());
        clean.push_back(0);
        CleanLine(clean.data());
        char *fields[3];
        int n = clean[0] && strchr(";:#", clean[0]) == nullptr ? SplitFields(fields, 3, clean.data()) : 0;
        if (n == 3)
            line = std::string(fields[0]) + " " + fields[1] + " \"" + std::string(strlen(fields[2]), ' ') + "\"\n";
        else if (n > 0 && !ended && (!strcasecmp(fields[0], "ENDPAGE") || !strcasecmp(fields[0], "ENDTEXT"))) {
            pages++;
            ended = !strcasecmp(fields[0], "ENDTEXT");
        }
        out += line;
    }
    PageCount = std::max(pages, 1);
    return out;
}

struct Figures {
    std::vector<double> frames;
    std::vector<int> pages;
    int pageCount = 1;
    double overLogo = 0, clear = 0, overShare = 0;
    double logoMean[LogoCount], logoWorst[LogoCount];
};

int RunMeasure(FILE *report)
{
    // Working directories: the shipped data set, the blank text, the blank text without logos.
    const std::string data = DataSetPath();
    std::string blankDir = MakeTempDirectory(), bareDir = MakeTempDirectory();
    std::vector<uint8_t> source = ReadFileBytes(BuildDirectory() + "/data/ENDTEXT.TXT");
    if (data.empty() || source.empty())
        return 97;
    std::string blank = BlankText(std::string(source.begin(), source.end()));
    if (symlink(data.c_str(), "VANTREL.DAT") != 0)
        return 96;
    for (const std::string &dir : {blankDir, bareDir}) {
        if (symlink(data.c_str(), (dir + "/VANTREL.DAT").c_str()) != 0 || !WriteText(dir + "/ENDTEXT.TXT", blank))
            return 96;
    }
    RunCommand("mkdir -p '" + bareDir + "/GFX/GREET'");
    for (const char *name : LogoNames) {
        std::string path = bareDir + "/" + name;
        for (char &c : path)
            if (c == '\\')
                c = '/';
        WriteText(path, "not a picture");
    }

    static Measure measure;
    M = &measure;
    for (double &w : measure.tally.logoWorst)
        w = 1e9;
    pid_t blankPid, barePid, textPid;
    measure.blankIn = StartSendingRun(blankDir, &blankPid);
    measure.bareIn = StartSendingRun(bareDir, &barePid);
    int toText[2], fromText[2];
    if (pipe(toText) != 0 || pipe(fromText) != 0)
        return 95;
    fflush(nullptr);
    textPid = fork();
    if (textPid == 0) {
        close(toText[1]);
        close(fromText[0]);
        DrawTextAlone(toText[0], fromText[1]);
    }
    close(toText[0]);
    close(fromText[1]);
    measure.toText = toText[1];
    measure.fromText = fromText[0];

    BuildLinear();
    OfflineRun run;
    run.frame = MeasureFrame;
    SetOfflineRun(run);
    RunDemo();

    close(measure.blankIn);
    close(measure.bareIn);
    close(measure.toText);
    close(measure.fromText);
    for (pid_t pid : {blankPid, barePid, textPid})
        waitpid(pid, nullptr, 0);
    RunCommand("rm -rf '" + blankDir + "' '" + bareDir + "'");

    const Tally &t = measure.tally;
    if (!t.failure.empty()) {
        fprintf(report, "failure %s\n", t.failure.c_str());
        return 1;
    }
    fprintf(report, "pages %d\n", PageCount);
    fprintf(report, "over %.4f %.4f %.4f\n", t.overLogo ? t.overLogoSum / t.overLogo : 0.0,
            t.clear ? t.clearSum / t.clear : 0.0, double(t.overLogo) / double(std::max(1L, t.overLogo + t.clear)));
    for (size_t k = 0; k < t.textFrames.size(); k++)
        fprintf(report, "text %d %.4f\n", t.textPage[k], t.textFrames[k]);
    for (int i = 0; i < LogoCount; i++)
        fprintf(report, "logo %d %.4f %.4f\n", i, t.logoPixels[i] ? t.logoSum[i] / t.logoPixels[i] : 0.0,
                t.logoPixels[i] ? t.logoWorst[i] : 0.0);
    return 0;
}

Figures ParseFigures(const std::string &output)
{
    Figures f{};
    const char *p = output.c_str();
    while (*p) {
        int page, logo;
        double a, b;
        if (sscanf(p, "over %lf %lf %lf", &f.overLogo, &f.clear, &f.overShare) == 3) {
        } else if (sscanf(p, "pages %d", &page) == 1) {
            f.pageCount = page;
        } else if (sscanf(p, "text %d %lf", &page, &a) == 2) {
            f.pages.push_back(page);
            f.frames.push_back(a);
        } else if (sscanf(p, "logo %d %lf %lf", &logo, &a, &b) == 3 && logo >= 0 && logo < LogoCount) {
            f.logoMean[logo] = a;
            f.logoWorst[logo] = b;
        }
        p = strchr(p, '\n');
        if (!p)
            break;
        p++;
    }
    return f;
}

TEST(EndSequenceLegibility, TextStandsOutAndLogosReadOnTheirOwn)
{
    // Three whole runs side by side: too slow under the sanitizers, and the figures are the
    // data set's, which the plain tree measures.
    if (SanitizedBuild())
        GTEST_SKIP() << "measured in the plain tree";
    if (DataSetPath().empty())
        GTEST_FAIL() << "the data set is not built (ninja dataset)";
    ChildResult r = RunInTempDirectory(RunMeasure);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Figures f = ParseFigures(r.output);
    ASSERT_GT(f.frames.size(), 1000u) << "too few text frames in orders 42 to 48";

    // Per page: mean and worst frame, for the record.
    size_t reaching = 0;
    double worst = 1e9;
    for (int page = 0; page < f.pageCount; page++) {
        double sum = 0, low = 1e9;
        int n = 0;
        for (size_t k = 0; k < f.frames.size(); k++)
            if (f.pages[k] == page) {
                sum += f.frames[k];
                low = std::min(low, f.frames[k]);
                n++;
            }
        if (n)
            printf("page %d: %4d text frames, mean contrast %.2f, worst frame %.2f\n", page + 1, n, sum / n, low);
    }
    for (double ratio : f.frames) {
        reaching += ratio >= 2.5;
        worst = std::min(worst, ratio);
    }
    double share = double(reaching) / double(f.frames.size());
    printf("text frames: %zu, %.1f%% at 2.5:1 or more, worst %.2f\n", f.frames.size(), 100 * share, worst);
    printf("text pixels over logo lettering: %.1f%%, mean contrast %.2f there and %.2f elsewhere\n", 100 * f.overShare,
           f.overLogo, f.clear);
    for (int i = 0; i < LogoCount; i++)
        printf("logo %2d %-22s mean contrast %.2f, worst frame %.2f\n", i, LogoNames[i], f.logoMean[i], f.logoWorst[i]);

    EXPECT_GE(share, 0.95) << "text frames at 2.5:1 or more";
    EXPECT_GE(worst, 2.0) << "the worst text frame";
    // Dimmed towards the middle, every greeting still stands out from the background.
    for (int i = 0; i < LogoCount; i++)
        EXPECT_GE(f.logoMean[i], 2.0) << LogoNames[i];
}

}  // namespace
