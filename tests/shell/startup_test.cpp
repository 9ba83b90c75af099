// The whole start-up chain, headless, with recording fakes: exit
// statuses, the data folders, device failures, the play loop, the
// reports and the settings written back on every path.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/instance_lock.hpp"
#include "platform/text.hpp"
#include "shell/frame.hpp"
#include "shell/startup.hpp"
#include "shell/support/fake_services.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

// Every test drives ShellMain through Run against a throwaway game folder. WindowTest has already
// installed fakes_ as the services, so a test scripts failures there and then reads three records:
// the fakes' call log, the headless platform's boxes and debug lines, and the ini file on disk.
class StartupTest : public WindowTest {
protected:
    // The archives may be empty because the fake CreateArchive only asks whether a regular file
    // exists at the path.
    StartupTest() : game_(nbtest::TempDir() / "game") {
        fs::create_directories(game_);
        Headless().SetExecutablePath(game_ / "nuberaki01");
        for (const char* name : {"system.saf", "script.saf", "sound.saf"})
            nbtest::WriteBytes(game_ / name, "");
        WriteIni("");
    }
    ~StartupTest() override { plat::ReleaseInstanceLocks(); }

    // Replaces the whole file. The keys go in as given after the section header, so each needs its
    // own line break. The foreign section with A=1 is there for AllKeysWritten, which checks that
    // the write-back keeps it.
    void WriteIni(const std::string& keys) {
        nbtest::WriteBytes(game_ / "nuberaki01.ini", "; kept\r\n[Other]\r\nA=1\r\n[NUBERAKI01]\r\n" + keys);
    }
    std::string Ini() { return nbtest::ReadBytes(game_ / "nuberaki01.ini"); }
    // The value of key in the written file.
    std::string Key(const std::string& key) {
        const std::string ini = Ini();
        // The leading newline ties the match to the start of a line, so a key that is the tail of
        // a longer one is not found by mistake.
        size_t at = ini.find("\n" + key + "=");
        if (at == std::string::npos)
            return "?";
        // Steps over the newline, the key and the equals sign. For FullScreen that is 10 + 2 = 12
        // characters, which lands on the value; the value then runs to the next CR or LF, or to
        // the end of the file if there is none.
        at += key.size() + 2;
        return ini.substr(at, ini.find_first_of("\r\n", at) - at);
    }
    // A key with an empty value still counts as written; only a missing line makes Key return the
    // question mark.
    bool AllKeysWritten() {
        for (std::string_view key : SettingsKeys)
            if (Key(std::string(key)) == "?")
                return false;
        return Ini().find("A=1") != std::string::npos;
    }
    int Run(std::vector<std::string> args = {}) {
        // The program name must go in before the pointers are collected, since the insert can move
        // the strings. args is a by-value copy that lives until ShellMain returns.
        args.insert(args.begin(), "nuberaki01");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        return ShellMain(static_cast<int>(argv.size()), argv.data());
    }
    // Looks for the fragment in the header line of an exception report or in a line after it. An
    // empty fragment matches the header itself, so Reported("") asks whether there was a report at
    // all.
    bool Reported(std::string_view fragment) {
        bool header = false;
        for (const std::string& l : Lines()) {
            header = header || l == "Exception Error:\n";
            if (header && l.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }
    // Captions are compared as raw CP932 bytes, so a Japanese caption has to go through plat::Sjis
    // first.
    size_t BoxCount(std::string_view caption) {
        size_t n = 0;
        for (const auto& b : Headless().Boxes())
            n += b.captionCp932 == caption;
        return n;
    }

    // Sits one level below the temp folder so that the fallback path ../data also stays inside it.
    fs::path game_;
};

// The result of one play is the start mode of the next, and 0 ends the loop. The results 1, 5, 0
// therefore give plays in modes 0, 1 and 5, where mode 5 is a load of number 3: the slot plus 2.
TEST_F(StartupTest, PlayLoopFollowsTheStartModes) {
    fakes_.playResults = {1, 5, 0};
    std::vector<std::string> greyed;
    fakes_.play = [&](int) {
        // The menu is inspected from inside the play, when the loop has just set it. Wrong items
        // are collected instead of asserted one by one, so a failure lists them all.
        for (int id : {40003, 40010, 40011, 40012, 40013})
            if (GameMenu()->IsEnabled(id))
                greyed.push_back("enabled " + std::to_string(id));
        for (int id : {40027, 40028, 40029})
            if (!GameMenu()->IsEnabled(id))
                greyed.push_back("greyed " + std::to_string(id));
        // A play enables these; the loop greys them again before the next.
        GameMenu()->SetEnabled(40003, true);
        GameMenu()->SetEnabled(40013, true);
        // Setting the play hook bypasses the fake's own use of playResults, so the hook has to
        // take the results off the queue itself.
        int r = fakes_.playResults.front();
        fakes_.playResults.pop_front();
        return r;
    };
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> starts;
    for (const std::string& l : Lines())
        if (l.find("Start") != std::string::npos)
            starts.push_back(l);
    EXPECT_EQ(starts, (std::vector<std::string>{"Initial Start\n", "Reset Start\n", "Load Start (number=3)\n"}));
    EXPECT_EQ(greyed, std::vector<std::string>{});
    // StopAllChannels after each play.
    std::vector<std::string> plays;
    for (size_t i = 0; i < fakes_.log.size(); ++i)
        if (fakes_.log[i].rfind("PlayGame", 0) == 0) {
            plays.push_back(fakes_.log[i]);
            EXPECT_EQ(fakes_.log[i + 1], "StopAllChannels");
        }
    EXPECT_EQ(plays, (std::vector<std::string>{"PlayGame 0", "PlayGame 1", "PlayGame 5"}));
    // The fake logo service records the state of item 40027 at the moment it is called: still
    // greyed during the logo, though enabled once a play runs.
    EXPECT_TRUE(fakes_.Called("logo 40027 off"));
    EXPECT_TRUE(HasLine("DirectX=800\n"));
    EXPECT_LT(fakes_.IndexOf("ShowBrandLogo"), fakes_.IndexOf("PlayGame 0"));
    EXPECT_TRUE(AllKeysWritten());
    EXPECT_FALSE(Reported(""));
}

TEST_F(StartupTest, DataFolders) {
    // The presence of system.saf picks the folder for all three archives. A loose script folder
    // replaces the script and sound archives but not the system one, and -A turns that replacement
    // off.
    struct Case {
        bool systemHere;
        bool looseScript;
        bool forceArchives;
        std::vector<std::string> opened;
    } cases[] = {
        {true, false, false, {"CreateArchive ./system.saf", "CreateArchive ./script.saf", "CreateArchive ./sound.saf"}},
        {true, true, false,
         {"CreateArchive ./system.saf", "CreateDirectoryArchive ./script/data", "CreateDirectoryArchive ./script/sound"}},
        {true, true, true, {"CreateArchive ./system.saf", "CreateArchive ./script.saf", "CreateArchive ./sound.saf"}},
        {false, false, false,
         {"CreateArchive ../data/system.saf", "CreateArchive ../data/script.saf", "CreateArchive ../data/sound.saf"}},
    };
    for (const Case& c : cases) {
        // Files left by the previous case would change the choice, so both are removed first;
        // removing something absent is no error.
        fs::remove_all(game_ / "script");
        fs::remove(game_ / "system.saf");
        if (c.systemHere)
            nbtest::WriteBytes(game_ / "system.saf", "");
        if (c.looseScript)
            nbtest::WriteBytes(game_ / "script/data/_start.txt", "");
        // The log and both globals carry over between runs in one test, so they are cleared to let
        // each case start as a new process would.
        fakes_.log.clear();
        g_Settings.Reset();
        g_Shell.Reset();
        // The exit status is ignored because some cases cannot get as far as a play: script/sound
        // is never created here, nor is anything in ../data. The fakes log a path before they test
        // it, so the attempts are still recorded.
        Run(c.forceArchives ? std::vector<std::string>{"-A"} : std::vector<std::string>{});
        std::vector<std::string> opened;
        for (const std::string& e : fakes_.log)
            if (e.rfind("Create", 0) == 0 && e.find("Archive") != std::string::npos)
                opened.push_back(e);
        EXPECT_EQ(opened, c.opened) << c.systemHere << c.looseScript << c.forceArchives;
    }
}

TEST_F(StartupTest, AMissingScriptOrSoundArchiveEndsSilently) {
    for (const char* name : {"script.saf", "sound.saf"}) {
        fs::remove(game_ / name);
        // Boxes pile up over the runs of a test, so the count is compared with the one taken just
        // before.
        const size_t boxes = Headless().Boxes().size();
        EXPECT_EQ(Run(), 0) << name;
        EXPECT_EQ(Headless().Boxes().size(), boxes);
        EXPECT_FALSE(Reported(""));
        EXPECT_FALSE(fakes_.Called("PlayGame 0"));
        EXPECT_TRUE(AllKeysWritten());
        // Put back so that the next round lacks only its own archive.
        nbtest::WriteBytes(game_ / name, "");
    }
}

TEST_F(StartupTest, AMissingSystemArchiveIsReported) {
    fs::remove(game_ / "system.saf");
    // With no system.saf beside the program the data folder becomes ../data. The other two
    // archives must exist there, or the run would end silently before anything asks the system
    // archive for a file.
    for (const char* name : {"script.saf", "sound.saf"})
        nbtest::WriteBytes(nbtest::TempDir() / "data" / name, "");
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(Reported("File not found 'SUBMIT.WAV'."));
    EXPECT_TRUE(AllKeysWritten());
    // Without sound the picture is the first to miss it.
    g_Shell.Reset();
    g_Settings.Reset();
    // The sound loader raises only while sound is enabled, so -S gets past it. The fake picture
    // loader raises for a null archive only when this flag is set.
    fakes_.systemPictureMissing = true;
    EXPECT_EQ(Run({"-S"}), 1);
    EXPECT_TRUE(Reported("Script Error: file not found 'SYSTEM'."));
}

// Each row breaks one device. A nonzero result is the failure for display and sound, zero is the
// failure for input, and the probe fails by reporting too low a level. All of them end with status
// 0, without a play or a frame.
TEST_F(StartupTest, DeviceFailuresTearDownAndWriteTheSettings) {
    struct Case {
        const char* name;
        std::function<void(FakeServices&)> set;
        const char8_t* box; // or null
    } cases[] = {
        {"display", [](FakeServices& f) { f.displayInit = 1; }, u8"ディスプレイの初期化に失敗しました。"},
        {"sound", [](FakeServices& f) { f.soundInit = 1; }, nullptr},
        {"input", [](FakeServices& f) { f.inputInit = 0; }, nullptr},
        {"probe", [](FakeServices& f) { f.directXLevel = 0x601; },
         u8"このゲームをプレイするには DirectX7か、それ以上のバーションをインストールする必要があります。"},
    };
    for (const Case& c : cases) {
        // A new set of fakes per case keeps failures and log entries apart. It is declared before
        // the scope that installs it because the services hold its address and must be gone before
        // it is.
        FakeServices fresh;
        c.set(fresh);
        ScopedServices scoped(fresh.Make());
        // Starts with full screen on, so the 0 found afterwards can only have been written by this
        // run.
        WriteIni("FullScreen=1\r\n");
        g_Shell.Reset();
        g_Settings.Reset();
        const uint64_t frames = plat::FrameNumber();
        const size_t boxes = Headless().Boxes().size();
        EXPECT_EQ(Run(), 0) << c.name;
        EXPECT_EQ(plat::FrameNumber(), frames) << c.name;
        EXPECT_EQ(Key("FullScreen"), "0") << c.name;
        EXPECT_TRUE(AllKeysWritten());
        EXPECT_FALSE(fresh.Called("PlayGame 0"));
        if (c.box) {
            ASSERT_EQ(Headless().Boxes().size(), boxes + 1) << c.name;
            EXPECT_EQ(Headless().Boxes().back().textCp932, plat::Sjis(c.box));
            EXPECT_EQ(Headless().Boxes().back().captionCp932, plat::Sjis(u8"エラー"));
        } else {
            EXPECT_EQ(Headless().Boxes().size(), boxes) << c.name;
        }
        // Input comes up after display and sound, so its failure has to release both; a sound
        // failure has the display to release.
        if (std::string(c.name) == "input") {
            EXPECT_TRUE(fresh.Called("DeleteDisplay"));
            EXPECT_TRUE(fresh.Called("SoundShutdown"));
        }
        if (std::string(c.name) == "sound") {
            EXPECT_TRUE(fresh.Called("DeleteDisplay"));
        }
    }
}

// Any nonzero pool count at the end trips the assertion. Ignoring its box lets the run finish with
// 0, while aborting turns it into a reported error with status 1. The box names the place of the
// check, the report the place that raised the exception.
TEST_F(StartupTest, LeakedCommandPoolAsserts) {
    fakes_.commandUsed = 8;
    const std::string text = "Assert(alloc_size == 0);\nFile main, line 614.";
    Headless().ScriptAnswer("NUBERAKI01", plat::AnswerIgnore);
    EXPECT_EQ(Run(), 0);
    ASSERT_FALSE(Headless().Boxes().empty());
    EXPECT_EQ(Headless().Boxes().back().textCp932, text);
    g_Shell.Reset();
    Headless().ScriptAnswer("NUBERAKI01", plat::AnswerAbort);
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(Reported("  Source: misc\n"));
    EXPECT_TRUE(Reported("    Line: 55\n"));
    EXPECT_TRUE(AllKeysWritten());
}

// A script exception that escapes a play must not end the program. Three of the codes restart in
// mode 1; a load request restarts with the chosen slot plus 2, so slot 4 gives mode 6.
TEST_F(StartupTest, StrayScriptExceptionsRestartThePlay) {
    struct Case {
        int code;
        int next;
    } cases[] = {{BackToTitle, 1}, {StepBack, 1}, {Abort, 1}, {LoadRequest, 6}};
    for (const Case& c : cases) {
        g_Shell.Reset();
        fakes_.log.clear();
        int calls = 0;
        fakes_.play = [&](int) -> int {
            // Only the first play throws. The second returns 0, which lets the loop end.
            if (calls++ == 0) {
                SetLoadSlot(4);
                throw ScriptException{c.code};
            }
            return 0;
        };
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(fakes_.Called("PlayGame " + std::to_string(c.next))) << c.code;
        EXPECT_TRUE(HasLine("stray ScriptException " + std::to_string(c.code) + "\n"));
    }
}

TEST_F(StartupTest, ForeignExceptionsAreReported) {
    fakes_.play = [](int) -> int { throw std::runtime_error("boom"); };
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(Reported(" Message: boom\n"));
    EXPECT_TRUE(fakes_.Called("SoundShutdown"));
    EXPECT_TRUE(AllKeysWritten());
}

TEST_F(StartupTest, AnErrorOutsideTheGameShowsTheBox) {
    // The source, line and message given here are the ones expected back in the box text below.
    fakes_.initBlitter = [] { RaiseException("blit", 7, ErrorExit, "no kernels"); };
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(BoxCount(plat::Sjis(u8"ぬべらき１ Exception Error")), 1u);
    EXPECT_EQ(Headless().Boxes().back().textCp932,
              "Type: 0\r\nSource: blit\r\nLine: 7\r\nPtr: 00000000\r\nMessage: no kernels");
    EXPECT_TRUE(AllKeysWritten());
    // This entry comes from the fake display's destructor, so the display already existed when the
    // blitter failed and was still released.
    EXPECT_TRUE(fakes_.Called("DeleteDisplay"));
}

TEST_F(StartupTest, SettingsReachTheDevices) {
    // SoundFreq is an index into the rates, and an index outside 0 to 2 falls back to 44100.
    // MainVolume=300 is there to show the clamp to 255.
    struct Sound {
        const char* freq;
        int rate;
    } sounds[] = {{"0", 44100}, {"1", 22050}, {"2", 11025}, {"9", 44100}};
    for (const Sound& c : sounds) {
        FakeServices f;
        ScopedServices scoped(f.Make());
        g_Settings.Reset();
        g_Shell.Reset();
        WriteIni(std::string("SoundFreq=") + c.freq + "\r\nSoundPriority=1\r\nMainVolume=300\r\n");
        Run();
        EXPECT_EQ(f.soundParams.rate, c.rate) << c.freq;
        EXPECT_EQ(f.soundParams.highPriorityThread, 1);
        EXPECT_EQ(f.soundParams.enable, 1);
        EXPECT_EQ(f.masterVolume, 255);
    }
    // A setting of n loads both counters with n - 1, so 4 gives 3 skipped renders for each drawn
    // one; 0 is treated like 2 and gives 1. A value without a menu item of its own, such as 3,
    // keeps its counter of 2 but marks 40004.
    struct Skip {
        int skipFrame;
        int mark;
    } skips[] = {{0, 40009}, {1, 40004}, {2, 40005}, {4, 40006}, {8, 40007}, {16, 40008}, {3, 40004}};
    for (const Skip& c : skips) {
        FakeServices f;
        // The starting -1 is no valid counter, so a play that never ran shows up as a mismatch.
        int counter = -1, reload = -1;
        bool marked = false;
        f.play = [&](int) {
            // The scene and the menu are read during the play, as the scene is destroyed before
            // Run returns.
            counter = g_Shell.Scene->FrameSkipCounter();
            reload = g_Shell.Scene->FrameSkipReload();
            marked = GameMenu()->IsChecked(c.mark);
            return 0;
        };
        ScopedServices scoped(f.Make());
        g_Settings.Reset();
        g_Shell.Reset();
        WriteIni("SkipFrame=" + std::to_string(c.skipFrame) + "\r\nMessageWait=0\r\nMessageSkip=1\r\n");
        Run();
        const int want = c.skipFrame == 0 ? 1 : c.skipFrame - 1;
        EXPECT_EQ(counter, want) << c.skipFrame;
        EXPECT_EQ(reload, want) << c.skipFrame;
        EXPECT_TRUE(marked) << c.skipFrame;
        EXPECT_TRUE(f.Called("SetMessageWait 0"));
        EXPECT_TRUE(f.Called("SetMessageSkip 1"));
    }
    {
        FakeServices f;
        bool marks = false;
        f.play = [&](int) {
            marks = GameMenu()->IsChecked(40020) && GameMenu()->IsChecked(40025);
            return 0;
        };
        ScopedServices scoped(f.Make());
        g_Settings.Reset();
        g_Shell.Reset();
        Run({"-M", "-S"});
        EXPECT_TRUE(marks);
        EXPECT_TRUE(f.Called("SetUseMmx 0"));
        EXPECT_EQ(f.soundParams.enable, 0);
    }
}

// The hook compares the file at the moment of SoundShutdown, which proves the settings are written
// later than that. The three CloseArchive entries are one per archive, and MainScreen and
// SceneRoot come from the fake scene's DestroyScreen and destructor.
TEST_F(StartupTest, TearDownOrderThenTheWriteBack) {
    const std::string before = Ini();
    bool iniUnchangedAtShutdown = false;
    fakes_.onCall = [&](const std::string& entry) {
        if (entry == "SoundShutdown")
            iniUnchangedAtShutdown = Ini() == before;
    };
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> order;
    for (const std::string& e : fakes_.log)
        if (e == "MainScreen" || e == "SceneRoot" || e == "RestoreDisplayMode" || e == "DeleteDisplay" ||
            e == "SoundShutdown" || e == "CloseArchive" || e == "FreeMatrixStack")
            order.push_back(e);
    EXPECT_EQ(order, (std::vector<std::string>{"CloseArchive", "CloseArchive", "CloseArchive", "MainScreen",
                                               "SceneRoot", "RestoreDisplayMode", "DeleteDisplay", "SoundShutdown",
                                               "FreeMatrixStack"}));
    EXPECT_TRUE(iniUnchangedAtShutdown);
    EXPECT_NE(Ini(), before);
}

TEST_F(StartupTest, SigtermEndsNormallyAndWritesTheSettings) {
    fakes_.play = [](int) {
        std::raise(SIGTERM);
        // The loop has no exit of its own, so the run can only finish if WaitFrame unwinds out of
        // it after the signal.
        for (;;)
            WaitFrame();
        return 0;
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(AllKeysWritten());
    EXPECT_FALSE(Reported(""));
}

TEST_F(StartupTest, ASecondInstanceEndsAtOnce) {
    const std::string key = "nbtest-" + std::to_string(getpid());
    // The process id keeps parallel test runs from sharing a lock. It is set before the fork so
    // that the child inherits the same key.
    setenv("NUBERAKI_INSTANCE_KEY", key.c_str(), 1);
    // Two pipes order the processes: ready says the child has tried for the lock, done keeps the
    // child alive, and the lock held, until the parent's run is over.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
        char c = plat::AcquireSingleInstance("NUBERAKI01") ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        // Leaves without running the parent's test teardown or exit handlers in the copy.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const std::string before = Ini();
    EXPECT_EQ(Run(), 0);
    (void)!write(done[1], &c, 1);
    waitpid(child, nullptr, 0);
    unsetenv("NUBERAKI_INSTANCE_KEY");
    // The refused instance must leave no trace: no settings written, no service called and no
    // window opened.
    EXPECT_EQ(Ini(), before);
    EXPECT_TRUE(fakes_.log.empty());
    for (const std::string& l : Lines())
        EXPECT_EQ(l.find("window:"), std::string::npos);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);
}

} // namespace
