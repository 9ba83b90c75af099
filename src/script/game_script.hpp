// The game's script and command classes over the script engine, the pool
// the commands live in, and the play driver.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "textscript/block_pool.hpp"
#include "textscript/command.hpp"
#include "textscript/script.hpp"

namespace Game {

class GameCommand : public TextScript::Command {
public:
    using Command::Command;

    // Blocks of CommandPool; a request larger than a block goes to the heap.
    static void* operator new(size_t n);
    static void operator delete(void* p);

    // The game's types here, every other type through the engine. Script
    // errors leave with this command's line.
    TextScript::Command* Execute() override;

private:
    TextScript::Command* Dispatch();
    TextScript::Command* Message();
    TextScript::Command* PageBreakCommand();
    TextScript::Command* Picture();
    TextScript::Command* SoundCommand();
};

class GameScript : public TextScript::Script {
public:
    GameScript() = default;
    ~GameScript() override;

    TextScript::Command* NewCommand() override;
    // Builds the play, restores the saved picture and sound state, runs the
    // engine's runner and tears the play down: 0 the story ended or was
    // abandoned, 1 back to the title, LoadSlot + 2 a load was requested.
    int Run(int page) override;
    // 0x5000: the window closes at once and channels 0-3 stop, their names
    // emptied (1). 0x5001: the script text of that name (owned by the
    // script until the next call). Other codes: 0.
    int HostCallback(int code, char* text) override;

    std::vector<std::string> SceneFlagList;
    char DebugJumpLabel[32] = {};
    int DebugJumpPending = 0;
    std::vector<char> hostText; // the last 0x5001 text
};

// CommandPool: one process-wide pool of GameCommand blocks, 4096 a chunk.
TextScript::BlockPool& CommandPool();
void GetCommandPoolStats(size_t* used, size_t* free, size_t* total, size_t* chunks);

// The member of the script archive as NUL-terminated text. A missing member
// raises "Script: file not found '%s'".
std::vector<char> ReadScriptText(const char* name);

// One pass of the game: 0 quit, 1 show the title again, n >= 2 load start
// of save file number n - 1.
int PlayGame(const char* startScript, int startMode);

} // namespace Game
