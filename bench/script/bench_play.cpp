// The play's pictures and fades, each beside a reference: LoadPicture of
// the sample's pictures against the library's own decode of the same file
// (a copy of the pixel bytes for BMP, which has no library), the five-layer
// composition against the five decodes, and one fade frame of the play's
// scene (into the back buffer and the front image) against a memcpy of the
// frame and a plain per-pixel blend loop. After the table: the ratios and
// the fade frame's share of a 60-Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_loader.hpp"
#include "blend/blend.hpp"
#include "dxdraw/main_scene.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/tiff_memory.hpp"
#include "dxdraw/transform.hpp"
#include "platform/files.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/memory_present_target.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_commands.hpp"
#include "script/play_scene.hpp"
#include "shell/settings.hpp"

namespace {

// Measures picture loading, layer composition and fade rendering, and sets each time against a
// simpler piece of work on data of the same kind. The cases that use the game's code share one
// Play object, reached through P(), which sets up the platform, the kernels and the global
// Game::State(). Reference cases read their files before timing and decode from memory. main
// registers the cases by name, RatioReporter stores their times under those names, and Print looks
// up the pairs afterwards, so a renamed case must be renamed in Print too.
constexpr int W = 800, H = 600;
const std::string Data = std::string(NB_SAMPLE_DIR) + "/script/data/";

// A missing file ends the whole program, since a reference without its input would give a
// meaningless ratio.
std::vector<uint8_t> File(const std::string& name) {
    auto bytes = plat::ReadFile(Data + name);
    if (!bytes) {
        std::fprintf(stderr, "bench_play: cannot read %s%s (build sample_game)\n", Data.c_str(), name.c_str());
        std::exit(1);
    }
    return *bytes;
}

// The play's globals over the sample's loose pictures.
struct Play {
    // Members are built in this order and destroyed in reverse, so the platform exists before the
    // archive is opened and outlasts it.
    plat::ScopedPlatform platform{std::make_unique<plat::HeadlessPlatform>()};
    ArchivePtr archive{CreateDirectoryArchive(Data.c_str())};
    Play() {
        // The kernels as start-up selects them.
        InitBlitter();
        AllocMatrixStack(128);
        g_Settings.Reset();
        Game::State().Reset();
        // The state gets a plain pointer while Play keeps the ownership; the destructor resets the
        // state before the archive member goes away.
        Game::State().ScriptArchive = archive.get();
    }
    ~Play() { Game::State().Reset(); }
};

// The static is built on the first call and lives until the program exits, so the cases share one
// set-up. They call this before their loops to keep that cost out of the timing.
Play& P() {
    static Play play;
    return play;
}

// Library decodes of one file into pixels, as the file holds them.
void DecodeJpeg(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_decompress, which may already report
    // through it. The standard one ends the process on a fatal error, so no return codes are
    // checked below.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, data.data(), data.size());
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    // The output sizes are final only after jpeg_start_decompress. An 800 x 600 picture with three
    // components needs 800 x 3 x 600 = 1,440,000 bytes.
    out.resize(size_t(c.output_width) * c.output_components * c.output_height);
    while (c.output_scanline < c.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row address is worked out afresh on
        // each pass and the loop ends after the last row.
        JSAMPROW row = out.data() + size_t(c.output_scanline) * c.output_width * c.output_components;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
}

void DecodePng(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return;
    // The format is chosen after the header is read and before the size is computed, because
    // PNG_IMAGE_SIZE depends on it. Even a 2-bit picture is expanded to four bytes per pixel.
    image.format = PNG_FORMAT_BGRA;
    out.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first.
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
}

tmsize_t NoWrite(thandle_t, void*, tmsize_t) { return 0; }
int NoClose(thandle_t) { return 0; }
// Returning 0 tells libtiff that the file cannot be mapped, so it falls back to the read and seek
// callbacks.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

void DecodeTiff(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
    // libtiff keeps a pointer to this read position, so it must stay alive until TIFFClose.
    TiffMemState st{data.data(), data.size(), 0};
    TIFF* tif = TIFFClientOpen("", "r", &st, TiffMemRead, NoWrite, TiffMemSeek, NoClose, TiffMemSize, NoMap, NoUnmap);
    if (!tif)
        return;
    out.resize(size_t(W) * H * 4);
    // libtiff's plain RGBA read puts the bottom row first; the oriented call asks for the top row
    // first. The raster is fixed at W x H, so the sample must have that size.
    TIFFReadRGBAImageOriented(tif, W, H, reinterpret_cast<uint32_t*>(out.data()), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
}

// BMP has no library: the pixel rows copied.
void CopyBmp(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
    // Bytes 10 to 13 hold the little-endian offset of the pixels: 54, 0, 0, 0 gives 54. The top
    // byte is widened to unsigned first so that its shift cannot reach a sign bit.
    const uint32_t offset = data[10] | data[11] << 8 | data[12] << 16 | uint32_t(data[13]) << 24;
    out.resize(data.size() - offset);
    std::memcpy(out.data(), data.data() + offset, out.size());
}

using Decode = void (*)(const std::vector<uint8_t>&, std::vector<uint8_t>&);

struct Format {
    const char* ext;
    const char* name; // the sample's picture of that format
    Decode decode;
};
// The registered cases keep pointers to these entries, so the table must have static lifetime.
const Format Formats[] = {
    {"jpg", "bg10000", DecodeJpeg},
    {"png", "bg11000", DecodePng},
    {"tif", "bg10200", DecodeTiff},
    {"bmp", "bg10030", CopyBmp},
};

void LoadPictureCase(benchmark::State& state, const Format* f) {
    Play& p = P();
    for (auto _ : state) {
        // The reference is created and dropped inside the loop, so releasing the picture is part
        // of the measured time.
        Game::PictureRef picture(Game::LoadPicture(p.archive.get(), f->name, 0, 0));
        benchmark::DoNotOptimize(picture.get());
    }
}

void LibraryDecodeCase(benchmark::State& state, const Format* f) {
    const auto file = File(std::string(f->name) + "." + f->ext);
    // The buffer is kept between iterations, so after the first decode resize finds enough
    // capacity and allocation drops out of the timing.
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        f->decode(file, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// bg11234: the JPEG base and four layers in PNG, TIFF, BMP and 2-bit PNG.
void ComposeGrp5(benchmark::State& state) {
    Play& p = P();
    Game::State().BackPicture = Game::CreatePlayPicture();
    for (auto _ : state) {
        Game::PreloadLayeredPicture("bg11234");
        benchmark::DoNotOptimize(Game::State().BackPicture->PixelAddress(0, 0));
    }
    Game::ReleasePicture(Game::State().BackPicture);
    // The state outlives this case, so the released pointer must not stay in it.
    Game::State().BackPicture = nullptr;
    (void)p;
}

void LibraryDecodeGrp5(benchmark::State& state) {
    const std::vector<std::pair<std::vector<uint8_t>, Decode>> files{
        {File("bg10000.jpg"), DecodeJpeg}, {File("bg11000.png"), DecodePng}, {File("bg10200.tif"), DecodeTiff},
        {File("bg10030.bmp"), CopyBmp},    {File("bg10004.png"), DecodePng}};
    std::vector<uint8_t> pixels;
    for (auto _ : state)
        for (const auto& [file, decode] : files) {
            decode(file, pixels);
            benchmark::DoNotOptimize(pixels.data());
        }
}

// The play's scene under a screen, the pictures of page 3 shown and
// composed, the window shown, and a fade sprite on BackPicture as
// TransitionIn adds it.
struct FadeScene {
    MainScene scene;
    plat::MemoryPresentTarget window{W, H};
    SurfaceRef system{CreateSurface(32)};
    SpriteNode* fade = nullptr;

    FadeScene() {
        P();
        system->Create(800, 808);
        system->Fill(nullptr, 0, 0);
        Rect frame = Game::MessageFrameSource;
        system->Fill(&frame, 0xFFFFFF, 255);
        Game::GameState& g = Game::State();
        g.SystemPicture = system.get();
        g.MainScreen = scene.MainScreen();
        Game::BuildPlayScene();
        // The order makes the fade: the first picture is composed and copied to the shown side,
        // and only then does the second replace it in BackPicture. Without the copy in between,
        // the first picture would be lost.
        Game::PreloadLayeredPicture("bg11234");
        Game::CopyBackToShown();
        Game::PreloadLayeredPicture("bg10000");
        if (g.PlayMessageWindow)
            g.PlayMessageWindow->Show();
        fade = new SpriteNode(g.BackPicture, nullptr, MakeMode(OpAlpha, 0, 0));
        g.PlayLayers[Game::PictureLayer]->AddChild(fade);
        // One frame is drawn here so that the timed loop does not include the scene's first
        // render.
        scene.Render(&window);
    }
    ~FadeScene() {
        // The fade node draws from BackPicture and hangs under a play layer, so it goes before the
        // scene is torn down. The state's pointers are cleared while the members they refer to
        // still exist.
        fade->Destroy();
        Game::TearDownPlayScene();
        Game::State().MainScreen = nullptr;
        Game::State().SystemPicture = nullptr;
    }
};

void FadeFrame(benchmark::State& state) {
    FadeScene s;
    int level = 0;
    for (auto _ : state) {
        // The level stays within 1 to 255 after the + 1 below. As 255 is odd, steps of 2 reach
        // every value: 252 goes to 254, then to 1, then to 3.
        level = (level + 2) % 255;
        s.fade->Params().level = static_cast<int16_t>(level + 1);
        s.fade->AddChangeBits(ChangeContent);
        s.scene.Render(&s.window);
    }
}

void FrameMemcpy(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(W) * H * 4, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}

// dst := (src × level + dst × (255 − level)) / 255 per channel.
void FrameBlendLoop(benchmark::State& state) {
    std::vector<uint8_t> src(size_t(W) * H * 4), dst(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<uint8_t>(i * 7);
        dst[i] = static_cast<uint8_t>(i * 13);
    }
    int level = 0;
    for (auto _ : state) {
        // The + 1 is fed back here, so the level moves by 3: 3, 6, up to 255, then 257 % 255 + 1 =
        // 3 again.
        level = (level + 2) % 255 + 1;
        // The weights add up to 255, so the sum is at most 65025 and the quotient fits a byte. At
        // level 51, source 200 over 100 gives (10200 + 20400) / 255 = 120.
        const int inverse = 255 - level;
        for (size_t i = 0; i < dst.size(); ++i)
            dst[i] = static_cast<uint8_t>((src[i] * level + dst[i] * inverse) / 255);
        benchmark::ClobberMemory();
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Ratio(const std::string& ours, const std::string& reference) const {
        // Either case may be absent when a filter is given; the pair is then left out without a
        // message.
        auto a = ns_.find(ours), b = ns_.find(reference);
        if (a == ns_.end() || b == ns_.end() || b->second <= 0)
            return;
        std::printf("%-22s %12.0f  %-26s %12.0f  %6.2f\n", ours.c_str(), a->second, reference.c_str(), b->second,
                    a->second / b->second);
    }
    void Print() const {
        std::printf("\n%-22s %12s  %-26s %12s  %6s\n", "case", "ns", "reference", "ns", "ratio");
        for (const Format& f : Formats)
            Ratio(std::string("BM_LoadPicture/") + f.ext, std::string("BM_LibraryDecode/") + f.ext);
        Ratio("BM_ComposeGrp5", "BM_LibraryDecodeGrp5");
        Ratio("BM_FadeFrame", "BM_FrameMemcpy");
        Ratio("BM_FadeFrame", "BM_FrameBlendLoop");
        // The stored times are nanoseconds, the library's default unit: 1,670,000 prints as 1.670
        // ms and 10.0%. Giving this case another unit would break both figures.
        if (auto fade = ns_.find("BM_FadeFrame"); fade != ns_.end())
            std::printf("BM_FadeFrame: %.3f ms, %.1f%% of a 16.7-ms frame\n", fade->second / 1e6,
                        fade->second / 16.7e6 * 100.0);
    }

private:
    std::map<std::string, double> ns_;
};

} // namespace

int main(int argc, char** argv) {
    for (const Format& f : Formats) {
        benchmark::RegisterBenchmark((std::string("BM_LoadPicture/") + f.ext).c_str(), LoadPictureCase, &f);
        benchmark::RegisterBenchmark((std::string("BM_LibraryDecode/") + f.ext).c_str(), LibraryDecodeCase, &f);
    }
    benchmark::RegisterBenchmark("BM_ComposeGrp5", ComposeGrp5);
    benchmark::RegisterBenchmark("BM_LibraryDecodeGrp5", LibraryDecodeGrp5);
    benchmark::RegisterBenchmark("BM_FadeFrame", FadeFrame);
    benchmark::RegisterBenchmark("BM_FrameMemcpy", FrameMemcpy);
    benchmark::RegisterBenchmark("BM_FrameBlendLoop", FrameBlendLoop);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Print();
    benchmark::Shutdown();
    return 0;
}
