// The viewer's keys: what a key asks for, and the page's key maps held to the same table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "core/viewer_keys.h"

TEST(ViewerKeys, KeysAskForTheirRequests)
{
    struct Case {
        const char *key;
        bool shift, alt, repeat, fullscreen;
        bool asks;
        ViewerRequest what;
        int32_t value;
    } const cases[] = {
        {"Left", false, false, false, false, true, RequestSeekBy, -5 * 70},
        {"Up", false, false, true, false, true, RequestSeekBy, 60 * 70},  // held down, it goes on
        {"P", false, false, false, false, true, RequestPause, 0},
        {"P", false, false, true, false, false, RequestPause, 0},  // a pause does not repeat
        {"8", false, false, false, false, false, RequestVolume, 0},
        {"8", true, false, true, false, true, RequestVolume, 10},  // * as Shift+8
        {"Keypad /", false, false, false, false, true, RequestVolume, -10},
        {"F", false, false, false, true, true, RequestFullscreen, 0},
        {"F", false, false, false, false, false, RequestFullscreen, 0},  // fullscreen only
        {"Return", false, false, false, true, false, RequestFullscreen, 0},
        {"Return", false, true, false, true, true, RequestFullscreen, 0},
        {"Q", false, false, false, true, false, RequestPause, 0},
    };
    for (const Case &c : cases) {
        ViewerInput got = {RequestPause, 0};
        bool asks = FindViewerKey(c.key, c.shift, c.alt, c.repeat, c.fullscreen, &got);
        EXPECT_EQ(asks, c.asks) << c.key;
        if (asks && c.asks) {
            EXPECT_EQ(got.what, c.what) << c.key;
            EXPECT_EQ(got.value, c.value) << c.key;
        }
    }
}

// The page's name (KeyboardEvent.key, letters in lower case) of a key the table names as SDL
// does; empty for the keys the page leaves to the browser or handles itself (Tab, F, F11,
// Alt+Enter) and those a browser reports by the character they make (the keypad's, Shift+8).
static std::string PageName(const ViewerKey &k)
{
    static const std::map<std::string, std::string> names = {
        {"Space", " "}, {"Left", "ArrowLeft"}, {"Right", "ArrowRight"}, {"Up", "ArrowUp"},
        {"Down", "ArrowDown"}, {"Home", "Home"}, {"PageUp", "PageUp"}, {"PageDown", "PageDown"},
        {"F12", "F12"}};
    std::string name = k.name;
    if (names.count(name))
        return names.at(name);
    if (name == "F" || (k.flags & (KeyShift | KeyAlt | KeyFullscreen)) || name == "Tab" ||
        name.rfind("Keypad", 0) == 0)
        return "";
    if (name.size() == 1)
        return std::string(1, (char)tolower((unsigned char)name[0]));
    return "?" + name;
}

TEST(ViewerKeys, ThePageTakesTheSameKeys)
{
    const char *source = getenv("VANTREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream in(std::string(source) + "/apps/web/page.js");
    ASSERT_TRUE(in) << "no apps/web/page.js";
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();

    static const std::map<std::string, ViewerRequest> requests = {
        {"PAUSE", RequestPause},   {"STEP", RequestStep},         {"SCREENSHOT", RequestScreenshot},
        {"OVERLAY", RequestOverlay}, {"STEP_BACK", RequestStepBack}, {"SEEK_BY", RequestSeekBy},
        {"SEEK_TO", RequestSeekTo}, {"SCENE", RequestScene},       {"MUTE", RequestMute},
        {"VOLUME", RequestVolume}, {"GENTLE", RequestGentle}};
    // The page's two maps of keys to requests: `const keys = {...}` and `const settingKeys = {...}`.
    std::map<std::string, std::pair<int, int32_t>> onPage;
    const std::regex block(R"(const (keys|settingKeys) = \{([^}]*)\})");
    const std::regex entry(R"((?:'([^']+)'|([A-Za-z0-9]+)):\s*\[([A-Z_]+)(?:,\s*(-?\d+)(\s*\*\s*second)?)?\])");
    int blocks = 0;
    for (std::sregex_iterator b(page.begin(), page.end(), block), end; b != end; ++b) {
        blocks++;
        std::string body = (*b)[2];
        for (std::sregex_iterator e(body.begin(), body.end(), entry); e != end; ++e) {
            std::string key = (*e)[1].matched ? (*e)[1].str() : (*e)[2].str();
            ASSERT_TRUE(requests.count((*e)[3])) << "page.js asks for " << (*e)[3] << " with " << key;
            int32_t value = (*e)[4].matched ? atoi((*e)[4].str().c_str()) : 0;
            if ((*e)[5].matched)
                value *= 70;
            onPage[key] = {requests.at((*e)[3]), value};
        }
    }
    ASSERT_EQ(blocks, 2) << "page.js no longer has its keys and settingKeys maps";

    std::map<std::string, std::pair<int, int32_t>> inTable;
    for (int i = 0; i < ViewerKeyLineCount; i++)
        for (const ViewerKey &k : ViewerKeyLines[i].keys)
            if (k.name && !PageName(k).empty())
                inTable[PageName(k)] = {k.request, k.value};
    EXPECT_EQ(onPage, inTable);
}
