// nuberaki01 run whole, headless, on a copy of the packed sample game from
// input scripts: how each run ends, its exit status, its debug log and the
// settings file it leaves.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/headless/headless_platform.hpp"
#include "platform/instance_lock.hpp"
#include "platform/platform.hpp"
#include "rundata/rundata.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

const char* const IniText = "; comments stay\r\n[Other]\r\nFullScreen=1\r\n\r\n[NUBERAKI01]\r\nFullScreen=0\r\n";

class ProgramRun : public testing::Test {
protected:
    ProgramRun() : dir_(nbtest::TempDir() / "game") {
        fs::create_directories(dir_);
        for (const char* name : {"system.saf", "script.saf", "sound.saf"})
            fs::copy_file(fs::path(NB_SAMPLE_DIR "-packed") / name, dir_ / name);
        fs::copy_file(NB_PROGRAM, dir_ / "nuberaki01");
        nbtest::WriteBytes(dir_ / "nuberaki01.ini", IniText);
    }

    // Runs the program with the script; the exit status (-1: a signal).
    int Run(const std::string& script, std::vector<std::string> env = {}) {
        nbtest::WriteBytes(nbtest::TempDir() / "input.txt", script);
        fs::remove(log_);
        env.push_back("NUBERAKI_PLATFORM=headless");
        env.push_back("NUBERAKI_INPUT_SCRIPT=" + (nbtest::TempDir() / "input.txt").string());
        env.push_back("NUBERAKI_DEBUG_LOG=" + log_.string());
        const pid_t pid = fork();
        if (pid == 0) {
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            if (chdir(nbtest::TempDir().c_str()) != 0)
                _exit(126);
            const std::string program = (dir_ / "nuberaki01").string();
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() { return nbtest::ReadBytes(log_); }
    std::string Ini() { return nbtest::ReadBytes(dir_ / "nuberaki01.ini"); }
    void ExpectSettingsWritten() {
        const std::string ini = Ini();
        EXPECT_EQ(ini.rfind("; comments stay\r\n[Other]\r\nFullScreen=1\r\n\r\n[NUBERAKI01]\r\n", 0), 0u) << ini;
        for (const char* key : {"FullScreen=0", "DisplaySpeed=", "TextSkip1=", "TextSkip2=", "BaseColor=",
                                "FontName=", "EnableVoice=", "EnableBgm=", "EnableSe=", "MainVolume=",
                                "BgmVolume=", "VoiceVolume=", "SeVolume=", "SkipFrame=", "RefreshRate=",
                                "SoundFreq=", "SoundPriority=", "StreamSize=", "MessageWait=", "MessageSkip="})
            EXPECT_NE(ini.find(std::string("\n") + key), std::string::npos) << key;
    }

    fs::path dir_;
    fs::path log_ = nbtest::TempDir() / "debug.log";
};

TEST_F(ProgramRun, EndsNormally) {
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"close box no, then yes", "answer 終了 no\nanswer 終了 yes\n3 close\n+5 close\n"},
        {"menu exit", "answer 終了 yes\n3 command 40000\n"},
        {"F12 held", "3 keydown F12\n"},
        {"F12 tapped", "3 key F12\n"},
        {"F12 at the first page wait", "400 key F12\n"},
    };
    for (const Case& c : cases) {
        nbtest::WriteBytes(dir_ / "nuberaki01.ini", IniText);
        EXPECT_EQ(Run(c.script), 0) << c.name;
        const std::string log = Log();
        const size_t directX = log.find("DirectX=800\n");
        EXPECT_NE(directX, std::string::npos) << c.name;
        EXPECT_LT(directX, log.find("Initial Start\n")) << c.name;
        EXPECT_EQ(log.find("Exception Error:"), std::string::npos) << c.name;
        EXPECT_EQ(log.find("Reset Start"), std::string::npos) << c.name;
        ExpectSettingsWritten();
    }
}

TEST_F(ProgramRun, TheCloseBoxAnsweredNoGoesOnAndYesEnds) {
    EXPECT_EQ(Run("answer 終了 no\nanswer 終了 yes\n3 close\n+5 close\n+5 key F12\n"), 0);
    const std::string log = Log();
    const std::string box = "MessageBox (game window) [終了] \"終了してもよろしいですか？\" style 0x141 -> ";
    const size_t no = log.find(box + "No\n");
    ASSERT_NE(no, std::string::npos) << log;
    EXPECT_NE(log.find(box + "Yes\n", no), std::string::npos);
    EXPECT_EQ(log.find("headless:"), std::string::npos);
}

TEST_F(ProgramRun, BackToTitleAtTheFirstPageWaitRestartsThePlay) {
    // The reset start ends through the title with a normal end.
    EXPECT_EQ(Run("400 command 40003\n+400 key F12\n", {"NUBERAKI_TRACE=1"}), 0);
    const std::string log = Log();
    const size_t wait = log.find("trace: page 2 wait=1\n");
    ASSERT_NE(wait, std::string::npos) << log;
    EXPECT_NE(log.find("Reset Start\n", wait), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception Error:"), std::string::npos) << log;
}

TEST_F(ProgramRun, EveryRunShowsTheSameFirstPage) {
    const fs::path png = nbtest::TempDir() / "page2.png";
    const std::string script = "600 dump " + png.string() + "\n601 key F12\n";
    EXPECT_EQ(Run(script), 0);
    ASSERT_TRUE(fs::exists(png));
    const std::string first = nbtest::ReadBytes(png);
    EXPECT_EQ(first.substr(1, 3), "PNG");
    EXPECT_EQ(Run(script), 0);
    EXPECT_EQ(nbtest::ReadBytes(png), first);
}

TEST_F(ProgramRun, MissingArchives) {
    fs::remove(dir_ / "sound.saf");
    EXPECT_EQ(Run("3 key F12\n"), 0);
    EXPECT_EQ(Log().find("Exception Error:"), std::string::npos);
    EXPECT_EQ(Log().find("Initial Start"), std::string::npos);
    ExpectSettingsWritten();
    // Without "system.saf" the archives are looked for under ../data/.
    fs::create_directories(nbtest::TempDir() / "data");
    ASSERT_TRUE(rundata::WriteStartData(nbtest::TempDir() / "data"));
    fs::remove(nbtest::TempDir() / "data" / "system.saf");
    fs::remove(dir_ / "system.saf");
    EXPECT_EQ(Run("3 key F12\n"), 1);
    EXPECT_NE(Log().find(" Message: File not found 'SUBMIT.WAV'.\n"), std::string::npos);
    ExpectSettingsWritten();
}

TEST_F(ProgramRun, ASecondStartEndsAtOnce) {
    const std::string key = "NUBERAKI_INSTANCE_KEY=nbtest-e2e-" + std::to_string(getpid());
    putenv(const_cast<char*>(key.c_str()));
    {
        plat::ScopedPlatform headless(std::make_unique<plat::HeadlessPlatform>());
        ASSERT_TRUE(plat::AcquireSingleInstance("NUBERAKI01"));
        EXPECT_EQ(Run("1 key F12\n", {key}), 0);
        plat::ReleaseInstanceLocks();
    }
    unsetenv("NUBERAKI_INSTANCE_KEY");
    EXPECT_EQ(Ini(), IniText);
    EXPECT_EQ(Log().find("window:"), std::string::npos);
}

TEST_F(ProgramRun, AStalledRunFailsWithStatusThree) {
    EXPECT_EQ(Run("1 deactivate\n"), 3);
    EXPECT_NE(Log().find("headless: inactive with no input step left"), std::string::npos);
}

TEST_F(ProgramRun, TraceLines) {
    EXPECT_EQ(Run("3 keydown Up\n+1 keyup Up\n+1 command 40005\n+1 key F12\n", {"NUBERAKI_TRACE=1"}), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("trace: input held=00000001\n"), std::string::npos);
    EXPECT_NE(log.find("trace: command 40005\n"), std::string::npos);
}

} // namespace

namespace {

// The display device on the headless platform's scripted display.
TEST_F(ProgramRun, FullScreenStartAltEnterAndTheSettingWrittenBack) {
    nbtest::WriteBytes(dir_ / "nuberaki01.ini", "[NUBERAKI01]\r\nFullScreen=1\r\n");
    EXPECT_EQ(Run("3 keydown LAlt\n3 key Return\n4 keyup LAlt\n8 key F12\n"), 0);
    EXPECT_EQ(Log().find("MessageBox"), std::string::npos) << Log();
    EXPECT_NE(Ini().find("\nFullScreen=0\r\n"), std::string::npos) << Ini();
    // Without the switch full screen is kept.
    nbtest::WriteBytes(dir_ / "nuberaki01.ini", "[NUBERAKI01]\r\nFullScreen=1\r\n");
    EXPECT_EQ(Run("8 key F12\n"), 0);
    EXPECT_NE(Ini().find("\nFullScreen=1\r\n"), std::string::npos) << Ini();
}

TEST_F(ProgramRun, AFailingCooperativeLevelEndsTheStart) {
    nbtest::WriteBytes(dir_ / "nuberaki01.ini", "[NUBERAKI01]\r\nFullScreen=1\r\n");
    // Reported in boxes, then a normal end.
    EXPECT_EQ(Run("display-fail cooperative-exclusive\n8 key F12\n"), 0);
    const std::string log = Log();
    const size_t first = log.find("[DirectDraw Initialize] \"SetCooperativeLevel FAILED\"");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("[エラー] \"ディスプレイの初期化に失敗しました。\"", first), std::string::npos) << log;
    EXPECT_NE(Ini().find("\nFullScreen=0\r\n"), std::string::npos) << Ini();
}

} // namespace
