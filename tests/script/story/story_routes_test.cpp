// The sample game's routes played in process from the title: a left click
// every frame turns the pages, and each choice and panel screen gets its
// click at the route's point. The trace shows where each route went.
#include <algorithm>
#include <deque>

#include "play_test_support.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "textscript/variables.hpp"

namespace gametest {
namespace {

using namespace Game;

// The script of one screen: the cursor moves to this point when the named wait is published.
struct Click {
    const char* wait; // the published wait the click answers
    int x, y;
};
// Two pixels below the top edge of choice line i, whose hit area starts at 148 + 42 * i.
constexpr int Line(int i) { return 150 + 42 * i; }
constexpr int PanelY = 300;
// Off every line, panel and button.
constexpr int RestX = 400, RestY = 300;

// Clicks are used strictly in order, and each trace entry must equal a whole trace line without
// its prefix. With holdSkipInLoop the skip key is held from the first click to the second.
struct Route {
    const char* name;
    std::vector<Click> clicks;
    std::vector<std::string> trace; // in this order, among the others
    bool holdSkipInLoop = false;
};

// Tests below pick routes by index, so new ones belong at the end. A chosen panel changes the next
// screen: after A or B the two merge, and the same click at x = 100 then gives key 5 instead of 1.
const Route Routes[] = {
    {"panel D, then A on turn 2",
     {{"choice 3", 400, Line(0)}, {"panels A B C D", 650, PanelY}, {"panels A B CD", 100, PanelY},
      {"choice 3", 400, Line(2)}},
     {"choice n=3 chosen=0 label=ROUTE_SSL", "turnselect set=A B C D key=4", "turnselect set=A B CD key=1",
      "choice n=3 chosen=2 label=E_END", "ending 2", "ending 8", "run end 1"}},
    {"panel A, then AB",
     {{"choice 3", 400, Line(0)}, {"panels A B C D", 100, PanelY}, {"panels AB C D", 100, PanelY},
      {"choice 3", 400, Line(0)}},
     {"turnselect set=A B C D key=1", "turnselect set=AB C D key=5", "choice n=3 chosen=0 label=E_END1",
      "run end 1"}},
    {"panel B, then C, then CD",
     {{"choice 3", 400, Line(0)}, {"panels A B C D", 300, PanelY}, {"panels AB C D", 450, PanelY},
      {"panels AB CD", 700, PanelY}, {"choice 3", 400, Line(1)}},
     {"turnselect set=A B C D key=2", "turnselect set=AB C D key=3", "turnselect set=AB CD key=6",
      "choice n=3 chosen=1 label=E_END2", "ending 8", "run end 1"}},
    {"the loop",
     {{"choice 3", 400, Line(1)}, {"choice 2", 400, Line(1)}, {"choice 3", 400, Line(0)}},
     {"choice n=3 chosen=1 label=ROUTE_LOOP", "message backlog=60 voice=-", "choice n=2 chosen=1 label=ENDINGS",
      "choice n=3 chosen=0 label=E_END1", "run end 1"},
     true},
    {"the scene",
     {{"choice 3", 400, Line(2)}, {"choice 1", 400, Line(0)}, {"choice 3", 400, Line(1)}},
     {"choice n=3 chosen=2 label=ROUTE_SCENE", "sfs SCENE1 added", "sfs SCENE1 present", "fls 3", "fls 2",
      "fls 0", "choice n=1 chosen=0 label=ENDINGS", "choice n=3 chosen=1 label=E_END2", "ending 8",
      "run end 1"}},
};

class StoryRoutesTest : public PlayTest {
protected:
    // Plays the sample (loose or packed) along the route; the result of
    // the play.
    int Play(const Route& route, bool packed) {
        std::string root = std::string(NB_SAMPLE_DIR) + (packed ? "-packed" : "");
        // sample_ owns the archive beyond this call, while the state has a plain pointer.
        // Resetting it frees the previous archive, so the state's pointer has to be replaced
        // before anything uses it.
        sample_.reset(packed ? CreateArchive((root + "/script.saf").c_str())
                             : CreateDirectoryArchive((root + "/script/data").c_str()));
        EXPECT_TRUE(sample_);
        State().ScriptArchive = sample_.get();
        State().DataDirectory = root;
        // Without this there would be no trace lines for ExpectInOrder and Count to read.
        State().Trace = 1;
        fake_.frameBudget = 200000;
        std::deque<Click> clicks(route.clicks.begin(), route.clicks.end());
        size_t seen = 0;
        bool inLoop = false;
        fake_.cursorX = RestX;
        fake_.cursorY = RestY;
        // Runs once per frame inside PlayGame. It captures locals by reference, so it is usable
        // only until Play returns.
        fake_.onFrame = [&, this](int f) {
            headless_->Advance(16);
            // Works through the entries published since the last frame. seen lives outside the
            // callback so that no entry is handled twice.
            for (; seen < fake_.publishLog.size(); ++seen) {
                const std::string& entry = fake_.publishLog[seen];
                if (entry.rfind("wait=", 0) != 0)
                    continue;
                // Every new wait first sends the cursor back to the resting point. The button is
                // pressed on each frame, so a cursor left on a line or panel would choose on the
                // next screen unasked.
                fake_.cursorX = RestX;
                fake_.cursorY = RestY;
                if (!clicks.empty() && entry == std::string("wait=") + clicks.front().wait) {
                    fake_.cursorX = clicks.front().x;
                    fake_.cursorY = clicks.front().y;
                    // Compared before pop_front, so it is true only for the route's first click.
                    // The next matching click makes it false again, which limits the held skip key
                    // to the loop in between.
                    inLoop = route.holdSkipInLoop && clicks.size() == route.clicks.size();
                    clicks.pop_front();
                }
            }
            fake_.pressedAt[f] = InputMouseLeft;
            fake_.heldAt[f] = inLoop ? static_cast<uint32_t>(InputSkip1) : 0u;
        };
        // Comes after fake_ is fully prepared, callback included.
        Install();
        int result = PlayGame("_start.txt", 0);
        // A click left over means that its screen never appeared, even if the play ended with the
        // right result.
        EXPECT_TRUE(clicks.empty()) << "clicks left: " << clicks.size();
        return result;
    }
    // The debug lines of the plays since the last mark.
    void ClearDebug() { mark_ = DebugLines().size(); }
    // Copies the lines from mark_ on. The min covers a log that has become shorter than the mark,
    // giving an empty list instead of a range past the end.
    std::vector<std::string> Lines() const {
        std::vector<std::string> all = DebugLines();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark_, all.size())),
                                        all.end());
    }
    bool Has(const std::string& part) const {
        for (const std::string& l : Lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Drops the 7 characters of "trace: " and the line end. Without a newline find gives npos, and
    // the count is still large enough to take the rest.
    std::vector<std::string> Traces() const {
        std::vector<std::string> out;
        for (const std::string& line : Lines())
            if (line.rfind("trace: ", 0) == 0)
                out.push_back(line.substr(7, line.find('\n') - 7));
        return out;
    }
    // want appears in the trace in its order.
    void ExpectInOrder(const std::vector<std::string>& want) const {
        std::vector<std::string> got = Traces();
        auto at = got.begin();
        // The search resumes after the previous match, so other lines may lie between, but an
        // entry listed twice must occur twice.
        for (const std::string& w : want) {
            at = std::find(at, got.end(), w);
            // Also keeps at from being advanced past the end. A fatal assertion leaves only this
            // helper, and the calling test goes on.
            ASSERT_NE(at, got.end()) << "missing or out of order: " << w;
            ++at;
        }
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& t : Traces())
            n += t.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    ArchivePtr sample_;
    size_t mark_ = 0;
};

TEST_F(StoryRoutesTest, EveryRouteReachesItsEnding) {
    for (const Route& route : Routes) {
        SCOPED_TRACE(route.name);
        // Clears the publish log among other things; Play reads it from the start, and old waits
        // would use up the new route's clicks. The sound double has to be attached again
        // afterwards.
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        sound_.calls.clear();
        sound_.startedAt.clear();
        ClearDebug();
        EXPECT_EQ(Play(route, false), 1) << "back to the title";
        ExpectInOrder(route.trace);
        EXPECT_FALSE(Has("Exception Error"));
        EXPECT_FALSE(Has("Runtime Error"));
    }
}

TEST_F(StoryRoutesTest, TheTurnAndTheEndingsOnTheirRoutes) {
    // Route 1 packed: the same trace as loose.
    EXPECT_EQ(Play(Routes[0], true), 1);
    ExpectInOrder(Routes[0].trace);
    EXPECT_EQ(Count("ending "), 7);
    // TURN ends one below the number of panel screens: two screens here give 1, and the three of
    // the CD route give 2.
    EXPECT_EQ(TextScript::ValueOf("TURN", 0), 1);
    EXPECT_EQ(Count("volume 0 "), 40) << "the music fades with the last picture";

    // Route 3: END2's music fade, 40 steps and the stop of channel 0.
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    sound_.calls.clear();
    sound_.startedAt.clear();
    ClearDebug();
    EXPECT_EQ(Play(Routes[2], false), 1);
    EXPECT_EQ(TextScript::ValueOf("TURN", 0), 2);
    int volumes = 0;
    bool stoppedAfter = false;
    // The stop counts only once exactly 40 volume calls on channel 0 have gone by, so one before
    // or during the fade does not satisfy the check.
    for (const auto& c : sound_.calls) {
        volumes += c.what == "volume" && c.channel == 0;
        stoppedAfter = stoppedAfter || (volumes == 40 && c.what == "stop" && c.channel == 0);
    }
    EXPECT_EQ(volumes, 40);
    EXPECT_TRUE(stoppedAfter);

    // Route 5: one scene flag, kept upper-cased; the loop's 61 pages.
    ClearDebug();
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    EXPECT_EQ(Play(Routes[4], false), 1);
    // The scene is entered twice, once with "added" and once with "present".
    EXPECT_EQ(Count("sfs SCENE1 "), 2);
    ClearDebug();
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    EXPECT_EQ(Play(Routes[3], false), 1);
    // One page more than the 60 messages the backlog keeps, so the loop fills it to its limit.
    EXPECT_EQ(TextScript::ValueOf("K", 0), 61);
}

} // namespace
} // namespace gametest
