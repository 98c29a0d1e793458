#include "apps/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <filesystem>

#include "core/output_file.h"
#include "core/program.h"

// Every line "name value"; a file that lacks one of them, or has a line of its own, is damaged.
static const char Heading[] = "# Vantrel's player settings, written by the players\n";

static std::string Folder()
{
    const char *config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/vantrel";
    const char *home = getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.config/vantrel";
    // Windows keeps a user's settings in the roaming application data folder.
    const char *appData = getenv("APPDATA");
    if (appData && appData[0])
        return std::string(appData) + "/vantrel";
    return "";
}

const char *SettingsPath()
{
    static std::string path;
    std::string folder = Folder();
    path = folder.empty() ? "" : folder + "/settings";
    return path.c_str();
}

// A whole number from first to last in text, nothing else.
static bool ParseLevel(const char *text, int32_t *value)
{
    char *end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || *end || errno || v < 0 || v > 100)
        return false;
    *value = (int32_t)v;
    return true;
}

static bool ParseFlag(const char *text, bool *value)
{
    if (strcmp(text, "yes") == 0 || strcmp(text, "no") == 0) {
        *value = text[0] == 'y';
        return true;
    }
    return false;
}

// The settings in text; false, with what is wrong, when the text is not a whole file of them.
static bool ParseSettings(const std::string &text, PlayerSettings *settings, std::string *wrong)
{
    if (text.empty() || text.back() != '\n') {
        *wrong = "it ends in the middle of a line";
        return false;
    }
    bool volume = false, muted = false, gentle = false;
    size_t at = 0;
    for (int line = 1; at < text.size(); line++) {
        size_t end = text.find('\n', at);
        std::string l = text.substr(at, end - at);
        at = end + 1;
        if (l.empty() || l[0] == '#')
            continue;
        size_t space = l.find(' ');
        std::string name = l.substr(0, space), value = space == std::string::npos ? "" : l.substr(space + 1);
        bool ok = name == "volume" ? (volume = ParseLevel(value.c_str(), &settings->volume))
                : name == "muted"  ? (muted = ParseFlag(value.c_str(), &settings->muted))
                : name == "gentle" ? (gentle = ParseFlag(value.c_str(), &settings->gentle))
                                   : false;
        if (!ok) {
            *wrong = "line " + std::to_string(line) + " is not \"volume 0-100\", \"muted yes|no\" or \"gentle yes|no\"";
            return false;
        }
    }
    if (!volume || !muted || !gentle) {
        *wrong = std::string("it has no \"") + (!volume ? "volume" : !muted ? "muted" : "gentle") + "\" line";
        return false;
    }
    return true;
}

PlayerSettings LoadPlayerSettings()
{
    PlayerSettings defaults;
    std::string path = SettingsPath();
    if (path.empty())
        return defaults;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return defaults;  // nothing remembered yet
    std::string text;
    char buffer[256];
    size_t got;
    // Far more than the file ever holds: anything longer is not ours.
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 4096)
        text.append(buffer, got);
    bool readFailed = ferror(f) != 0;
    fclose(f);
    PlayerSettings settings;
    std::string wrong;
    if (readFailed)
        wrong = "it cannot be read";
    else if (text.size() >= 4096)
        wrong = "it is far too long";
    if (!wrong.empty() || !ParseSettings(text, &settings, &wrong)) {
        fprintf(stderr, "%s: ignoring the settings in %s (%s); using the defaults\n", ProgramName, path.c_str(),
                wrong.c_str());
        return defaults;
    }
    return settings;
}

void SavePlayerSettings(const PlayerSettings &settings)
{
    std::string path = SettingsPath();
    if (path.empty())
        return;
    // The folder, and ~/.config itself on a fresh account; a failure shows in the write.
    std::error_code ignored;
    std::filesystem::create_directories(path.substr(0, path.rfind('/')), ignored);
    char text[160];
    snprintf(text, sizeof text, "%svolume %d\nmuted %s\ngentle %s\n", Heading, (int)settings.volume,
             settings.muted ? "yes" : "no", settings.gentle ? "yes" : "no");
    std::string error;
    if (!WriteWholeOutput(path, text, strlen(text), &error))
        fprintf(stderr, "%s: cannot remember the settings: %s\n", ProgramName, error.c_str());
}
