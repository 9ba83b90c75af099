/*
 * Runs a screen against a real scene drawn into memory. The constructor sets up the global drawing
 * state and hooks OnFrame into the faked frame step; from then on each frame puts the scheduled
 * input into g_Input, ticks the scene, renders it into front_ and calls perFrame_. The destructor
 * takes the globals down again so that state does not carry over into the next test.
 */
#include "screen_fixture.hpp"

#include "blend/blend.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/transform.hpp"
#include "picture_writers.hpp"
#include "script/game_state.hpp"
#include "shell/input.hpp"

namespace screentest {

// Later rectangles paint over earlier ones, and parts outside the picture are cut off. Red is the
// top byte: the shift runs 24, 16, 8, 0 for red, green, blue and alpha.
std::string RectsPng(int w, int h, const std::vector<FlatRect>& rects) {
    picw::PngImage png;
    png.width = static_cast<uint32_t>(w);
    png.height = static_cast<uint32_t>(h);
    png.colorType = 6;
    png.rows.assign(static_cast<size_t>(h), picw::Bytes(static_cast<size_t>(w) * 4, 0));
    for (const FlatRect& r : rects)
        for (int y = std::max(0, r.top); y < std::min(h, r.bottom); ++y)
            for (int x = std::max(0, r.left); x < std::min(w, r.right); ++x)
                for (int c = 0; c < 4; ++c)
                    png.rows[static_cast<size_t>(y)][static_cast<size_t>(x) * 4 + static_cast<size_t>(c)] =
                        static_cast<uint8_t>(r.rgba >> (24 - 8 * c));
    picw::Bytes bytes = picw::EncodePng(png);
    return std::string(bytes.begin(), bytes.end());
}

namespace {
BlendState& SavedBlend() {
    static BlendState saved;
    return saved;
}
} // namespace

ScreenTest::ScreenTest() {
    // Saved before the setup below can change it; the destructor puts it back last.
    SavedBlend() = Blend();
    InitBlitter();
    DxDraw().Reset();
    Scene().Reset();
    AllocMatrixStack(128);
    g_Input.Reset();
    Scene().cursorMoved = &g_Input.CursorMoved;
    scene_ = std::make_unique<MainScene>();
    Game::State().MainScreen = scene_->MainScreen();
    fake_.onFrame = [this](int frame) { OnFrame(frame); };
}

ScreenTest::~ScreenTest() {
    // The pointer leads into scene_, so it is cleared before the scene is destroyed.
    Game::State().MainScreen = nullptr;
    scene_.reset();
    FreeMatrixStack();
    Scene().Reset();
    DxDraw().Reset();
    g_Input.Reset();
    Blend() = SavedBlend();
}

void ScreenTest::MoveAt(int frame, int x, int y) { moves_[frame] = {x, y}; }

// The pointer arrives one frame early, so the screen has seen it on the target when the press
// comes. A click at frame 5 replaces a move set for frame 4, and the frame must be at least 2
// because frames count from 1.
void ScreenTest::ClickAt(int frame, int x, int y) {
    MoveAt(frame - 1, x, y);
    fake_.pressedAt[frame] |= InputMouseLeft;
    repeats_[frame] |= InputMouseLeft;
}

void ScreenTest::RightClickAt(int frame) { fake_.pressedAt[frame] |= InputMouseRight; }
void ScreenTest::KeyAt(int frame, uint32_t bits) { fake_.pressedAt[frame] |= bits; }
void ScreenTest::RepeatAt(int frame, uint32_t bits) { repeats_[frame] |= bits; }
void ScreenTest::WheelAt(int frame, int delta) { wheel_[frame] = delta; }
void ScreenTest::HoldFrom(int frame, uint32_t bits) { fake_.heldAt[frame] = bits; }

void ScreenTest::OnFrame(int frame) {
    auto move = moves_.find(frame);
    g_Input.CursorMoved = 0;
    if (move != moves_.end()) {
        fake_.cursorX = move->second.first;
        fake_.cursorY = move->second.second;
        g_Input.CursorMoved = 1;
    }
    auto repeat = repeats_.find(frame);
    g_Input.RepeatKeys = repeat == repeats_.end() ? 0 : repeat->second;
    auto wheel = wheel_.find(frame);
    g_Input.WheelDelta = wheel == wheel_.end() ? 0 : wheel->second;
    // Drawn before the screen reacts to this frame's input, so a hover or click shows in the next
    // frame.
    scene_->Tick();
    scene_->Render(&front_);
    if (perFrame_)
        perFrame_(frame);
}

std::vector<SpriteNode*> ScreenTest::Sprites() const {
    std::vector<SpriteNode*> out;
    for (Node* n = scene_->MainScreen()->FirstChild(); n; n = n->NextSibling())
        if (auto* s = dynamic_cast<SpriteNode*>(n))
            out.push_back(s);
    return out;
}

int ScreenTest::NodeCount() const {
    int count = 0;
    scene_->MainScreen()->OnMessage(CountNodes, reinterpret_cast<intptr_t>(&count), 0);
    return count;
}

uint32_t ScreenTest::FrontPixel(int x, int y) const {
    // The image is rows of 800 pixels with blue, green, red in that byte order; the point must lie
    // inside 800 x 600.
    const auto& b = front_.Bytes();
    const size_t i = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 4;
    return static_cast<uint32_t>(b[i + 2]) << 16 | static_cast<uint32_t>(b[i + 1]) << 8 | b[i];
}

} // namespace screentest
