// The player's settings: the ini file beside the program, read once at
// start-up and written back once at exit, and the process-wide switch flags
// the command line sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The user settings record; the settings dialogs copy and restore it whole.
struct SettingsBlock {
    uint8_t FullScreen;   // 1 full screen, 0 window
    uint8_t DisplaySpeed; // 0 or 1
    uint8_t TextSkip1;
    uint8_t TextSkip2;
    uint8_t BaseColor[4]; // text-window R, G, B, alpha
    char FontName[32];    // CP932, terminated
    uint8_t EnableVoice;
    uint8_t EnableBgm;
    uint8_t EnableSe;
    uint8_t MainVolume; // 0..100
    uint8_t BgmVolume;
    uint8_t VoiceVolume;
    uint8_t SeVolume;
};

// Everything the settings file and the switches decide, in one place.
struct SettingsState {
    SettingsBlock Block;
    // Sister settings.
    int SkipFrame;     // draw every n-th frame; 0 automatic
    int RefreshRate;
    int SoundFreq;
    int SoundPriority;
    int StreamSize;
    int MessageWaitIndex; // 0..3
    int MessageSkipIndex; // 0..4
    // The "Options" value: more switches, parsed after the command line.
    std::string Options;

    // Switch flags.
    int DebugLevel;    // 0, 1, 2 (-D, -D2)
    int ForceArchives; // -A
    int RelativeMouse; // -I
    int NoMmx;         // -M
    int SoundEnabled;  // 1; -S clears it
    int SelectDriver;  // --SELDRIVER; nothing uses it
    int ExtraFlag;     // -E; nothing reads it
    std::string OptionPath; // -O<path>; nothing reads it

    // The program's folder, ending in '/'.
    std::string ProgramDirectory;

    SettingsState() { Reset(); }
    // The defaults of a missing settings file, switches off, sound on.
    void Reset();
};

extern SettingsState g_Settings;

// The settings file's section and the keys written back, in table order
// ("Options" is read, never written).
inline constexpr std::string_view SettingsSection = "NUBERAKI01";
inline constexpr std::string_view SettingsKeys[20] = {
    "FullScreen", "DisplaySpeed", "TextSkip1",   "TextSkip2",     "BaseColor",  "FontName",    "EnableVoice",
    "EnableBgm",  "EnableSe",     "MainVolume",  "BgmVolume",     "VoiceVolume", "SeVolume",   "SkipFrame",
    "RefreshRate", "SoundFreq",   "SoundPriority", "StreamSize",  "MessageWait", "MessageSkip",
};

// ProgramDirectory + "nuberaki01.ini".
std::string SettingsFilePath();

// Reads the section "NUBERAKI01" of the file (found case-insensitively);
// a missing file or key gives the defaults.
void ReadSettings(std::string_view file);

// Rewrites the file as it is now with the 20 keys changed (never
// "Options"), once, atomically. The caller passes the display mode in use
// and the two menu indexes. A failure is written to the debug output.
bool WriteSettings(std::string_view file, bool fullScreen, int waitIndex, int skipIndex);

// The two steps without the file: the settings from an ini text, and the
// text with the 20 keys changed.
void ReadSettingsText(std::string_view text);
std::string UpdateSettingsText(std::string_view text, bool fullScreen, int waitIndex, int skipIndex);
