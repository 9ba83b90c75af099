// The input script's own verbs, run by the headless back end.
#include <charconv>
#include <string>

#include "platform/debug.hpp"
#include "platform/fake_display_backend.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/input_script.hpp"
#include "platform/keymap.hpp"
#include "platform/menu_model.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"

namespace plat {
namespace {

using Args = std::vector<std::string>;

// The whole string must be a number: "", "12x", "+5", " 5" and values too large for long long all
// give nothing.
std::optional<long long> ToInt(const std::string& s) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Dereferences without a test, so use it only on arguments that the verb's check has accepted and
// bounded to the range of int.
int Int(const std::string& s) { return static_cast<int>(*ToInt(s)); }

// The headless back end the step runs on; a step can only come from one.
HeadlessPlatform& Headless() {
    auto* p = dynamic_cast<HeadlessPlatform*>(&Current());
    if (!p) {
        DebugOutput("headless: an input step on another back end\n");
        std::_Exit(3);
    }
    return *p;
}

// The checks share one convention: an empty string means good, anything else is the error text.
// Bounds 2 and 3 give "takes 2 to 3 arguments".
std::string CheckCount(const Args& a, size_t min, size_t max) {
    if (a.size() < min || a.size() > max) {
        if (min == max)
            return "takes " + std::to_string(min) + " argument" + (min == 1 ? "" : "s");
        return "takes " + std::to_string(min) + " to " + std::to_string(max) + " arguments";
    }
    return {};
}

// Wants exactly count arguments, each a whole number from lo to hi with both ends included.
std::string CheckInts(const Args& a, size_t count, long long lo, long long hi) {
    if (auto bad = CheckCount(a, count, count); !bad.empty())
        return bad;
    for (const std::string& s : a) {
        auto v = ToInt(s);
        if (!v)
            return "\"" + s + "\" is not a number";
        if (*v < lo || *v > hi)
            return "\"" + s + "\" is out of range";
    }
    return {};
}

std::string CheckKey(const Args& a) {
    if (auto bad = CheckCount(a, 1, 1); !bad.empty())
        return bad;
    return DikFromName(a[0]) ? std::string() : "unknown key \"" + a[0] + "\"";
}

// Gives -1 for an unknown name, which the check of "button" turns into an error before the index
// is used.
int ButtonIndex(const std::string& name) {
    if (name == "left")
        return ButtonLeft;
    if (name == "right")
        return ButtonRight;
    if (name == "middle")
        return ButtonMiddle;
    return -1;
}

// Names match exactly, in lower case; "Yes" is unknown.
std::optional<BoxAnswer> AnswerFromName(const std::string& name) {
    static const std::pair<const char*, BoxAnswer> kAnswers[] = {
        {"yes", AnswerYes},     {"no", AnswerNo},       {"ok", AnswerOk},
        {"abort", AnswerAbort}, {"retry", AnswerRetry}, {"ignore", AnswerIgnore},
    };
    for (auto& [n, a] : kAnswers)
        if (name == n)
            return a;
    return std::nullopt;
}

// The run functions convert the same text again, so text refused here would otherwise turn into an
// empty string there.
std::string CheckCp932(const std::string& utf8) {
    return ToCp932(utf8) ? std::string() : "\"" + utf8 + "\" has no CP932 form";
}

// Keeps coordinates well inside int: the corner sums in "paint" reach at most 200000.
constexpr long long kCoord = 100000;
// Frames an await may take when the script gives no budget of its own.
constexpr uint64_t kAwaitBudget = 3000;

// "WxHxBITS@HZ", e.g. 800x600x32@60.
std::optional<DisplayModeDesc> ParseMode(const std::string& s) {
    DisplayModeDesc m;
    int* fields[] = {&m.width, &m.height, &m.bits, &m.refresh};
    const char seps[] = {'x', 'x', '@', '\0'};
    const char* p = s.data();
    const char* end = s.data() + s.size();
    // Each turn reads one number and then the separator that must follow it: 800x600x32@60 gives
    // 800, 600, 32 and 60. The last number has no separator, so its entry in seps is never
    // compared.
    for (int i = 0; i < 4; ++i) {
        auto [next, ec] = std::from_chars(p, end, *fields[i]);
        // A missing number fails in from_chars; zero is accepted, a negative value or one above
        // 100000 is not.
        if (ec != std::errc() || *fields[i] < 0 || *fields[i] > 100000)
            return std::nullopt;
        p = next;
        if (i < 3) {
            if (p == end || *p != seps[i])
                return std::nullopt;
            ++p;
        }
    }
    // Anything left after the refresh rate is refused, as in 800x600x32@60Hz.
    if (p != end)
        return std::nullopt;
    return m;
}

// The headless platform's display back end is the scripted fake.
FakeDisplayBackend& Fake() {
    auto* f = dynamic_cast<FakeDisplayBackend*>(&Headless().Display());
    if (!f) {
        DebugOutput("headless: the display back end is not scriptable\n");
        std::_Exit(3);
    }
    return *f;
}

// A framed verb waits for its frame, while framed = false makes it run as the script loads.
// pathArgument is the index of an argument to be made absolute at load, or -1 for none.
void Add(std::string name, std::function<std::string(const Args&)> check,
         std::function<void(const InputStep&)> run, bool framed = true, int pathArgument = -1) {
    InputVerb v;
    v.name = std::move(name);
    v.framed = framed;
    v.check = std::move(check);
    v.run = std::move(run);
    v.pathArgument = pathArgument;
    RegisterInputVerb(std::move(v));
}

} // namespace

void RegisterBuiltinInputVerbs() {
    // The result of DikFromName is dereferenced untested here and in the next two verbs; CheckKey
    // is what makes that valid.
    Add("keydown", CheckKey,
        [](const InputStep& s) { Headless().KeyEvent(*DikFromName(s.args[0]), true); });
    Add("keyup", CheckKey,
        [](const InputStep& s) { Headless().KeyEvent(*DikFromName(s.args[0]), false); });
    // Press and release fall in the same step, with no frame between them; a key held over several
    // frames needs "keydown" and "keyup".
    Add("key", CheckKey, [](const InputStep& s) {
        uint8_t k = *DikFromName(s.args[0]);
        Headless().KeyEvent(k, true);
        Headless().KeyEvent(k, false);
    });
    Add("move", [](const Args& a) { return CheckInts(a, 2, -kCoord, kCoord); },
        [](const InputStep& s) { Headless().PointerMove(Int(s.args[0]), Int(s.args[1])); });
    Add("button",
        [](const Args& a) {
            if (auto bad = CheckCount(a, 2, 2); !bad.empty())
                return bad;
            if (a[0] != "down" && a[0] != "up")
                return std::string("the first argument is down or up");
            if (ButtonIndex(a[1]) < 0)
                return std::string("the button is left, right or middle");
            return std::string();
        },
        [](const InputStep& s) {
            Headless().PointerButton(ButtonIndex(s.args[1]), s.args[0] == "down");
        });
    Add("click",
        [](const Args& a) {
            // With no arguments the click lands where the pointer already is; otherwise exactly
            // two coordinates are needed.
            if (a.empty())
                return std::string();
            return CheckInts(a, 2, -kCoord, kCoord);
        },
        [](const InputStep& s) {
            HeadlessPlatform& h = Headless();
            // The move comes first because PointerButton judges the press by the pointer's current
            // position.
            if (s.args.size() == 2)
                h.PointerMove(Int(s.args[0]), Int(s.args[1]));
            h.PointerButton(ButtonLeft, true);
            h.PointerButton(ButtonLeft, false);
        });
    Add("wheel", [](const Args& a) { return CheckInts(a, 1, -1000, 1000); },
        [](const InputStep& s) { Headless().PointerWheel(Int(s.args[0])); });
    Add("char",
        [](const Args& a) {
            if (auto bad = CheckCount(a, 1, 1); !bad.empty())
                return bad;
            return CheckCp932(a[0]);
        },
        [](const InputStep& s) {
            HeadlessPlatform& h = Headless();
            // The messages are posted directly, past the focus tests in KeyEvent and the pointer
            // methods, so the focus is tested here.
            if (!h.AppActive())
                return;
            std::string bytes = ToCp932(s.args[0]).value_or(std::string());
            // One message goes out per CP932 byte, so a double-byte character arrives as two, lead
            // byte first: あ gives 0x82 and then 0xA0.
            for (char b : bytes) {
                Message m;
                m.kind = MessageKind::Char;
                m.byte = static_cast<uint8_t>(b);
                m.keyData = 1;
                h.Queue().Post(m);
            }
        });
    Add("command", [](const Args& a) { return CheckInts(a, 1, 0, 0xFFFF); },
        [](const InputStep& s) { Headless().MenuCommand(Int(s.args[0])); });
    Add("close", [](const Args& a) { return CheckCount(a, 0, 0); },
        [](const InputStep&) {
            // Posted with no focus test, so a deactivated application still receives it.
            Message m;
            m.kind = MessageKind::Close;
            Headless().Queue().Post(m);
        });
    Add("activate", [](const Args& a) { return CheckCount(a, 0, 0); },
        [](const InputStep&) { Headless().SetAppActive(true); });
    Add("deactivate", [](const Args& a) { return CheckCount(a, 0, 0); },
        [](const InputStep&) { Headless().SetAppActive(false); });
    Add("paint", [](const Args& a) { return CheckInts(a, 4, -kCoord, kCoord); },
        [](const InputStep& s) {
            Message m;
            m.kind = MessageKind::Paint;
            int x = Int(s.args[0]), y = Int(s.args[1]);
            // The script gives position and size, the message takes two corners: 10 20 30 40
            // becomes 10, 20, 40, 60.
            m.rect = {x, y, x + Int(s.args[2]), y + Int(s.args[3])};
            Headless().Queue().Post(m);
        });
    // Argument 0 is registered as the path, so loading makes it absolute. A dump that fails is
    // logged and the run goes on.
    Add("dump", [](const Args& a) { return CheckCount(a, 1, 1); },
        [](const InputStep& s) {
            if (!DumpFrontImagePng(s.args[0]))
                DebugOutput("headless: dump " + s.args[0] + " failed\n");
        },
        true, 0);
    Add("menu", [](const Args& a) { return CheckInts(a, 1, 0, 0xFFFF); },
        [](const InputStep& s) {
            int id = Int(s.args[0]);
            GameWindow* w = CurrentGameWindow();
            // No window and a window without a menu both end in the "(no menu)" line.
            MenuModel* m = w ? w->Menu() : nullptr;
            std::string line = "menu: " + std::to_string(id);
            if (!m) {
                line += " (no menu)\n";
            } else {
                line += " enabled=" + std::to_string(m->IsEnabled(id) ? 1 : 0);
                line += " checked=" + std::to_string(m->IsChecked(id) ? 1 : 0);
                line += " label=" + m->GetLabel(id) + "\n";
            }
            DebugOutput(line);
        });
    // A step of 0 is allowed: frames then add no virtual time, and neither do the frames Drain
    // skips.
    Add("step", [](const Args& a) { return CheckInts(a, 1, 0, 60000); },
        [](const InputStep& s) { Headless().SetFrameStep(static_cast<uint32_t>(Int(s.args[0]))); });
    Add("limit", [](const Args& a) { return CheckInts(a, 1, 1, 1000000000000LL); },
        [](const InputStep& s) {
            // Uses ToInt, because the limit may reach 10^12 and Int would cut it to 32 bits.
            Headless().SetFrameLimit(static_cast<uint64_t>(*ToInt(s.args[0])));
        });
    // Takes a caption, an answer name and an optional text fragment. It runs at load, so the
    // answer is queued before any framed step of the same script.
    Add("answer",
        [](const Args& a) {
            if (auto bad = CheckCount(a, 2, 3); !bad.empty())
                return bad;
            if (!AnswerFromName(a[1]))
                return "unknown answer \"" + a[1] + "\"";
            if (auto bad = CheckCp932(a[0]); !bad.empty())
                return bad;
            return a.size() == 3 ? CheckCp932(a[2]) : std::string();
        },
        [](const InputStep& s) {
            // Without a third argument the answer fits any text under its caption; an empty one
            // has the same effect, since an empty string is found in every text.
            std::optional<std::string> fragment;
            if (s.args.size() == 3)
                fragment = ToCp932(s.args[2]).value_or(std::string());
            std::string caption = ToCp932(s.args[0]).value_or(std::string());
            Headless().ScriptAnswer(caption, *AnswerFromName(s.args[1]), fragment);
        },
        false);
    // The display: the mode list, a failing step, the primary's format
    // and its loss.
    Add("display-modes",
        [](const Args& a) {
            // No arguments pass this loop too, and SetModes then receives an empty list.
            for (const std::string& m : a)
                if (!ParseMode(m))
                    return "\"" + m + "\" is not WxHxBITS@HZ";
            return std::string();
        },
        [](const InputStep& s) {
            std::vector<DisplayModeDesc> modes;
            for (const std::string& m : s.args)
                modes.push_back(*ParseMode(m));
            Fake().SetModes(std::move(modes));
        },
        false);
    Add("display-fail",
        [](const Args& a) {
            if (auto bad = CheckCount(a, 1, 3); !bad.empty())
                return bad;
            DisplayStep step;
            if (!DisplayStepFromName(a[0], &step))
                return "unknown display step \"" + a[0] + "\"";
            // The step name is cut off so that just the optional numbers are checked. Their own
            // count is passed as the wanted one, since CheckCount has already limited it to two.
            Args numbers(a.begin() + 1, a.end());
            return CheckInts(numbers, numbers.size(), -2147483648LL, 2147483647LL);
        },
        [](const InputStep& s) {
            DisplayStep step;
            DisplayStepFromName(s.args[0], &step);
            int code = s.args.size() > 1 ? Int(s.args[1]) : DisplayStepFailed;
            int nth = s.args.size() > 2 ? Int(s.args[2]) : 0;
            // A code of 0 is replaced by DisplayStepFailed, so giving 0 is the same as leaving the
            // code out, and it lets a script set the third argument with the default code.
            Fake().FailStep(step, code ? code : DisplayStepFailed, nth);
        },
        false);
    Add("display-format", [](const Args& a) { return CheckInts(a, 2, 0, 0xFFFFFFFFLL); },
        [](const InputStep& s) {
            // The second value may fill all 32 unsigned bits, more than int holds, so it is
            // converted from long long directly.
            Fake().SetFormat(Int(s.args[0]), static_cast<uint32_t>(*ToInt(s.args[1])));
        },
        false);
    // Framed, unlike the other display verbs, so a script can lose the display on one frame and
    // give it back on a later one.
    Add("display-lost", [](const Args& a) { return CheckInts(a, 1, 0, 1); },
        [](const InputStep& s) { Fake().SetLost(Int(s.args[0]) != 0); });
    // The later steps wait for a state the game publishes.
    Add("await",
        [](const Args& a) {
            if (auto bad = CheckCount(a, 2, 3); !bad.empty())
                return bad;
            // Just the key must be non-empty; an empty value can be awaited.
            if (a[0].empty())
                return std::string("the key is empty");
            // The budget is wrapped in a list of its own so that CheckInts tests it alone, key and
            // value being free text.
            if (a.size() == 3)
                return CheckInts(Args{a[2]}, 1, 1, 1000000000LL);
            return std::string();
        },
        [](const InputStep& s) {
            const uint64_t budget = s.args.size() == 3 ? static_cast<uint64_t>(*ToInt(s.args[2])) : kAwaitBudget;
            // The step's own frame goes along because the later steps are shifted from it, not
            // from the frame on which the await was delivered.
            Headless().BeginAwait(s.args[0], s.args[1], budget, s.frame);
        });
    RegisterDialogVerb();
}

} // namespace plat
