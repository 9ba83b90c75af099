// The game layer's process-wide state: the play's globals, the in-memory
// system data, the saved picture and sound records, the backlog and the
// list of pictures seen. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Archive;
class CanvasNode;
class LayerGroup;
class NodeGroup;
class SpriteNode;
class Surface;

namespace Game {

class GameScript;
class GameMessageWindow;

// TransitionBits.
enum TransitionBit : int {
    SlowTransition = 1, // the picture was replaced by a fade or a plain colour
    PicturePending = 2, // BackPicture holds a picture not yet shown
};

// SettingsChanged bits, raised by the settings dialog.
enum SettingsChangedBit : int {
    ChangedDisplaySpeed = 0x02,
    ChangedTextSkip1 = 0x04,
    ChangedTextSkip2 = 0x08,
    ChangedFont = 0x10,
};

// One saved picture or sound state: a kind byte and a name of at most 30
// bytes plus its NUL.
struct StateBlock {
    uint8_t kind = 0;
    char name[31] = {};

    std::string_view Name() const;
};

enum StateBlockIndex : int {
    BackgroundBlock = 0, // 0 black, 1 white, 2 GRP picture, 3 CHR picture
    OverlayBlock = 1,    // 1 while a CHL is shown
    BgmBlock = 2,        // 1 playing
    Se1Block = 3,        // 1 played once, 2 looping
    Se2Block = 4,
};

// The last start of a channel: its state, level and sound name. Names are
// held whole; the record is never written to a file as it stands.
struct ChannelRecord {
    int state = 0;
    int volume = 0;
    std::string name;
};

struct BackLogEntry {
    std::string text;  // the message with its name tags replaced
    std::string voice; // empty: no voice
    bool hasVoice = false;
};

inline constexpr int BackLogLimit = 60;
inline constexpr int ReadPageBytes = 2048;
inline constexpr int HeroNameBytes = 64;

struct SystemData {
    char heroFirst[HeroNameBytes] = {}; // tag #1, the family name
    char heroLast[HeroNameBytes] = {};  // tag #2, the given name
    std::array<uint8_t, ReadPageBytes> ReadPageBitmap{};
};

struct GameState {
    GameScript* RunningGameScript;
    int StartPage;
    int ReplayMode;
    int SkipPrologue;
    int TextOnPage;
    int SkipMode; // 0 off, 1 skip button, 2 skip keys held
    int AutoMode;
    int TransitionBits;
    int SettingsChanged;
    // Dialog 112's number; nothing reads it.
    int FlagNumber;
    // The MessageWait and MessageSkip values in use.
    int MessageWait;
    int MessageSkip;
    // The text layer's automatic wait as the last MESSAGE set it.
    int AutoWait;
    // The remembered text colour of the last MESSAGE (a COLORREF).
    uint32_t TextColor;

    SystemData System;
    std::array<StateBlock, 5> StateBlocks;
    std::array<ChannelRecord, 4> Channels;
    std::deque<BackLogEntry> BackLogList;
    std::vector<std::string> SeenPictureList;

    // The play's pictures, made and released by GameScript::Run.
    Surface* ShownPicture;
    Surface* BackPicture;
    // The play's scene (play_scene.hpp), null outside a run.
    LayerGroup* PlayRootLayer;
    std::array<LayerGroup*, 24> PlayLayers;
    LayerGroup* TopLayer;
    SpriteNode* PictureSprite;
    CanvasNode* BlackCanvas;
    CanvasNode* WhiteCanvas;
    GameMessageWindow* PlayMessageWindow;
    // Where the scene hangs (the shell's MainScreen; null: free-standing)
    // and the SYSTEM sheet; bound from the shell's at start-up.
    NodeGroup* MainScreen;
    Surface* SystemPicture;

    // The archives the play reads; bound from the shell's at start-up.
    Archive* ScriptArchive;
    Archive* SoundArchive;
    // The folder sounds of a folder archive are read from.
    std::string DataDirectory;
    // NUBERAKI_TRACE=1: one debug line per play event.
    bool Trace;
    // Told of every picture LoadPicture hands out and of every
    // ReleasePicture (tests record them); empty in the program.
    std::function<void(const char* name, Surface* picture)> PictureLoaded;
    std::function<void(Surface* picture)> PictureReleased;

    GameState() { Reset(); }
    void Reset();
};

GameState& State();

// ReadPageBitmap: page n is byte n / 8, mask 0x80 >> (n % 8). Pages outside
// 0..16383 are ignored; they test as unread.
void SetPageFlag(int page);
int TestPageFlag(int page);

// Stores name into a block: at most 30 bytes, cut at a character boundary;
// a longer name is written to the debug output as one that will not restore.
void SetStateBlock(StateBlockIndex index, int kind, std::string_view name);
// True when a restored block's name may be used as a path: 1 to 30 bytes of
// [0-9A-Za-z_@] before its NUL. The save reader shares this check.
bool IsValidStateName(const StateBlock& block);
// The kinds that use a name (background 2 and 3; overlay, BGM, SE1 and SE2
// when not 0) with a name IsValidStateName refuses become kind 0, with a
// debug line. Returns the number of blocks changed.
int SanitizeStateBlocks();

// Appends an entry, dropping the oldest beyond BackLogLimit.
void AddBackLog(std::string text, const std::string* voice);

// A hero name field: its bytes up to the NUL, at most 63.
std::string_view HeroNameText(const char (&field)[HeroNameBytes]);
// Stores a name cut to 63 bytes at a character boundary, the rest NUL.
void StoreHeroName(char (&field)[HeroNameBytes], std::string_view nameCp932);

} // namespace Game
