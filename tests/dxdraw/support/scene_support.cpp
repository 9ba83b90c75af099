/*
 * Sets up an isolated drawing state for each scene test, supplies nodes and surfaces whose effects
 * can be inspected, and compares rendered images. The fixture installs the platform and resets the
 * shared state before a case, then undoes this afterwards, so scenes belong inside a fixture's
 * lifetime. GoldenScene builds its pictures through the surface and sprite helpers and arranges
 * them under one screen. MatchesGolden checks a front image against a stored PNG, asking a
 * callback for the tolerance at each pixel, and GoldenScene::Blended can tell such a callback
 * where blending took place.
 */
#include "dxdraw/support/scene_support.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"
#include "platform/png_writer.hpp"

namespace scenetest {

// One counter for all recording types, so a test can check the destruction of a mixed tree by its
// total. It is static and outlives each case, which is why the fixture zeroes it.
int RecordingNode::destroyed = 0;

// Members initialise in declaration order, so the platform is in place before the blend state is
// copied. Being held by saved_, both outlive the body of the SceneTest destructor.
struct SceneTest::Saved {
    plat::ScopedPlatform platform{std::make_unique<plat::HeadlessPlatform>()};
    BlendState blend = Blend();
};

SceneTest::SceneTest() : saved_(std::make_unique<Saved>())
{
    DxDraw().Reset();
    Scene().Reset();
    AllocMatrixStack(128);
    // Zeroed after the resets, so nodes they may destroy do not count towards the new case.
    RecordingNode::destroyed = 0;
}

SceneTest::~SceneTest()
{
    // The resets run in the reverse of the constructor's order, while the headless platform is
    // still installed; saved_ is destroyed only after this body.
    Scene().Reset();
    DxDraw().Reset();
    Blend() = saved_->blend;
}

int RecordingNode::OnMessage(uint32_t type, intptr_t p1, intptr_t p2)
{
    // Logged before forwarding, so messages that the base handler sends back to this node come
    // later in the log.
    log.push_back({type, p1, p2});
    return DrawableNode::OnMessage(type, p1, p2);
}

void RecordingNode::ComputeScreenRect(Screen* /*screen*/, Rect* out)
{
    // In these cases *out keeps the caller's value. Only a size of zero in both directions counts
    // as none: 5 x 0 still writes a rectangle.
    if (!out || !IsShown() || (w_ == 0 && h_ == 0))
        return;
    // Only the corner goes through the matrix. The size is added afterwards in screen units, so a
    // scaling matrix moves the rectangle without resizing it.
    int16_t p[2];
    world_->TransformToPoint16(position_, p);
    *out = Rect{p[0], p[1], p[0] + w_, p[1] + h_};
}

void RecordingNode::Tick()
{
    // Counted before the callback, which therefore sees the current tick included.
    ++ticks;
    if (onTick)
        onTick(this);
}

void RecordingNode::Render(RenderContext* /*ctx*/)
{
    if (onRender)
        onRender();
}

int RecordingNode::Count(uint32_t type) const
{
    int n = 0;
    for (const LoggedMessage& m : log)
        n += m.type == type;
    return n;
}

int RecordingLayer::OnMessage(uint32_t type, intptr_t p1, intptr_t p2)
{
    // The message stops here and reports 1, so the base group never handles it. The rectangle is
    // copied, so the sender's pointer need only be valid during the call.
    if (type == AddDirtyRect) {
        if (p1)
            dirty.push_back(*reinterpret_cast<const Rect*>(p1));
        return 1;
    }
    return LayerGroup::OnMessage(type, p1, p2);
}

SurfaceHolder SolidSurface(int w, int h, uint32_t rgb, int alpha)
{
    SurfaceHolder s(CreateSurface(32));
    s->Create(w, h);
    s->Fill(nullptr, rgb, alpha);
    // Filling marks the whole surface dirty; clearing that lets a test see only its own changes.
    s->ClearDirty();
    return s;
}

SpriteNode* SolidSprite(Surface* s, int x, int y, uint32_t mode)
{
    auto* sprite = new SpriteNode(s, nullptr, mode);
    sprite->SetPosition(static_cast<float>(x), static_cast<float>(y));
    return sprite;
}

uint32_t Pixel32(Surface& s, int x, int y)
{
    uint32_t v;
    // The surface must be 32 bits deep, since four bytes are copied whatever its format. memcpy
    // avoids alignment and aliasing trouble on a byte address.
    std::memcpy(&v, s.PixelAddress(x, y), 4);
    return v;
}

void SetPixel32(Surface& s, int x, int y, uint32_t bgrt)
{
    std::memcpy(s.PixelAddress(x, y), &bgrt, 4);
}

namespace {

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty vector, so the caller finds out from the
    // decoding.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns a signed int so that the difference of two channels can be negative.
int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); }

} // namespace

testing::AssertionResult MatchesGolden(const plat::FrontImage& actual, const std::string& goldenPath,
                                       const std::function<ChannelRange(int, int)>& allowed)
{
    const std::filesystem::path golden = std::filesystem::path(NB_TESTS_DIR) / goldenPath;
    const char* update = std::getenv("NUBERAKI_UPDATE_GOLDENS");
    // Only the exact value 1 rewrites. This path returns before any comparison, so such a run
    // passes whatever the image shows.
    if (update && std::strcmp(update, "1") == 0) {
        std::filesystem::create_directories(golden.parent_path());
        if (!plat::WritePng(golden, actual))
            return testing::AssertionFailure() << "cannot write " << golden;
        return testing::AssertionSuccess() << "rewrote " << golden;
    }
    const std::optional<plat::FrontImage> expected = plat::DecodePng(ReadFileBytes(golden));
    if (!expected)
        return testing::AssertionFailure() << "no golden image " << golden
                                           << " (NUBERAKI_UPDATE_GOLDENS=1 writes it)";
    // Sizes must agree before the loop, which uses the same coordinates for both images.
    if (expected->width != actual.width || expected->height != actual.height)
        return testing::AssertionFailure() << "size " << actual.width << "x" << actual.height
                                           << ", golden " << expected->width << "x" << expected->height;
    int differing = 0;
    int firstX = -1, firstY = -1;
    plat::FrontImage diff{actual.width, actual.height, std::vector<uint32_t>(actual.pixels.size(), 0)};
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            // Without a callback the range is 0 to 0, an exact match.
            const ChannelRange range = allowed ? allowed(x, y) : ChannelRange{};
            const uint32_t a = actual.At(x, y);
            const uint32_t e = expected->At(x, y);
            bool bad = false;
            // Blue, green and red in turn; the top byte is not compared. With a range of -1 to 1,
            // actual 0x82 against golden 0x80 gives 2 and fails.
            for (int shift : {0, 8, 16}) {
                const int d = Channel(a, shift) - Channel(e, shift);
                bad |= d < range.low || d > range.high;
            }
            if (bad) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                // Differing pixels turn red on a black image. The cast makes the index arithmetic
                // run in size_t.
                diff.pixels[static_cast<size_t>(y) * diff.width + x] = 0xFF0000;
            }
        }
    }
    if (differing == 0)
        return testing::AssertionSuccess();
    // stem() drops folders and extension, so menu/title.png writes into a folder named title.
    const std::filesystem::path out =
        std::filesystem::path(NB_TEST_OUTPUT_DIR) / std::filesystem::path(goldenPath).stem();
    std::filesystem::create_directories(out);
    plat::WritePng(out / "actual.png", actual);
    plat::WritePng(out / "diff.png", diff);
    // A separate stream, so that std::hex covers both pixel values and leaves the decimal
    // coordinates alone.
    std::ostringstream first;
    first << std::hex << actual.At(firstX, firstY) << " golden " << expected->At(firstX, firstY);
    return testing::AssertionFailure() << differing << " pixels differ from " << golden << ", first at ("
                                       << firstX << ", " << firstY << "): 0x" << first.str()
                                       << "; see " << out;
}

testing::AssertionResult SameImage(const plat::FrontImage& a, const plat::FrontImage& b)
{
    if (a.width != b.width || a.height != b.height)
        return testing::AssertionFailure() << "sizes differ";
    int differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        // The top byte is masked off. The increment runs only for a differing pixel, and first is
        // set when the count was still 0.
        if ((a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF) && differing++ == 0)
            first = i;
    }
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " pixels differ, first at (" << first % a.width
                                       << ", " << first / a.width << "): " << std::hex << a.pixels[first]
                                       << " vs " << b.pixels[first];
}

namespace {


// R grows with x, G with y, B 64; opaque.
SurfaceHolder Gradient(int w, int h)
{
    SurfaceHolder s(CreateSurface(32));
    s->Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both sizes must be at least 2, or the divisor is zero. For w = 5 the columns get 0,
            // 63, 127, 191 and 255.
            const uint32_t r = static_cast<uint32_t>(x * 255 / (w - 1));
            const uint32_t g = static_cast<uint32_t>(y * 255 / (h - 1));
            SetPixel32(*s, x, y, r << 16 | g << 8 | 64);
        }
    return s;
}

// An ellipse: opaque inside, half opaque at the rim, transparent outside.
SurfaceHolder Silhouette(int w, int h, uint32_t rgb)
{
    SurfaceHolder s(CreateSurface(32));
    s->Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Measured from the pixel centre and scaled so the ellipse's edge lies at 1: for w =
            // 4, column 0 gives (0.5 - 2) / 2 = -0.75.
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0);
            const double dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            const double d = dx * dx + dy * dy;
            // The top byte holds transparency, so 0 is opaque. d is a squared distance, so the
            // opaque part reaches about 0.84 of the radius.
            const uint32_t t = d < 0.7 ? 0 : d < 1.0 ? 127 : 255;
            SetPixel32(*s, x, y, t << 24 | rgb);
        }
    return s;
}

} // namespace

// The surface holders are declared before screen, so they are destroyed after it and the sprites'
// pictures outlast the scene.
GoldenScene::GoldenScene(int width, int height) : w(width), h(height), screen(new Screen)
{
    screen->SetSize(w, h);
    background = Gradient(w, h);
    a = Silhouette(w * 3 / 10, h / 2, ColourA);
    b = Silhouette(w / 4, h * 2 / 5, ColourB);
    white = SolidSurface(w / 8, h / 8, 0xFFFFFF);

    bg = SolidSprite(background.get(), 0, 0);
    screen->AddChild(bg);
    spriteA = SolidSprite(a.get(), -w / 20, h / 5, SourceWeightBit);
    screen->AddChild(spriteA);
    outer = new Layer;
    inner = new Layer;
    screen->AddChild(outer);
    outer->AddChild(inner);
    // At 640 x 480 the layers move by (64, 0) and (-32, 16), together (32, 16), so spriteB's
    // position (384, 384) becomes (416, 400) on screen.
    outer->SetPosition(static_cast<float>(w / 10), 0);
    inner->SetPosition(static_cast<float>(-w / 20), static_cast<float>(h / 30));
    ImagePart part = WholeSurfacePart(*b);
    part.originX = static_cast<int16_t>(b->GetWidth() / 2);
    part.originY = static_cast<int16_t>(b->GetAbsHeight());
    spriteB = new SpriteNode(b.get(), &part, SourceWeightBit);
    spriteB->SetPosition(static_cast<float>(w * 6 / 10), static_cast<float>(h * 8 / 10));
    inner->AddChild(spriteB);
    frame = new CanvasNode(w, h / 3);
    frame->Canvas().Fill(nullptr, 0, 255);
    frame->Params().mode = OpAlpha;
    frame->Params().level = 128;
    // Subtracting h / 3 rather than using 2h / 3 makes the frame end exactly at the bottom: for h
    // = 100 it is 33 high and starts at 67.
    frame->SetPosition(0, static_cast<float>(h - h / 3));
    frameRect = Rect{0, h - h / 3, w, h};
    screen->AddChild(frame);
    hidden = SolidSprite(white.get(), w / 2, h / 2);
    hidden->Hide();
    screen->AddChild(hidden);
}

bool GoldenScene::Blended(int x, int y) const
{
    // Right and bottom edges are exclusive. The sprite rectangles are read at each call but
    // frameRect is fixed by the constructor, so moving the frame means updating it too.
    auto in = [x, y](const Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    return in(spriteA->NewRect()) || in(spriteB->NewRect()) || in(frameRect);
}

} // namespace scenetest
