// What the players remember between runs: the music's level, mute and gentle mode, in
// $XDG_CONFIG_HOME/vantrel/settings (else ~/.config/vantrel/settings; on Windows, where
// neither is set, %APPDATA%/vantrel/settings).
#pragma once
#include <cstdint>

struct PlayerSettings {
    int32_t volume = 100;  // percent of the music's own level
    bool muted = false;
    bool gentle = false;
};

// The settings file's path; empty when no home is known.
const char *SettingsPath();
// What was remembered, or the defaults when nothing was: a file that cannot be read whole, or
// is partial or damaged, is passed over with one line on stderr.
PlayerSettings LoadPlayerSettings();
// Remembers settings: written whole beside the file and renamed over it, so that a run that
// ends while writing leaves the file as it was. A failure is one line on stderr.
void SavePlayerSettings(const PlayerSettings &settings);
