// Text drawing against the budget of a frame: the backlog's redraw (25
// lines of 23 full-width characters at 24 px through the 4× path, one Print
// per character), cold and warm; beside it the floor, FreeType loading and
// mono-rendering the same characters at 96 px alone; and a 100-character
// message at 32 px with bold and shadow as skip mode prints it. The budget
// counters are the time per redraw as a fraction of 1000/60 ms and of the
// 16-ms frame-skip unit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dxdraw/text_layer.hpp"
#include "platform/font/font.hpp"
#include "platform/text.hpp"

namespace {

constexpr int kLines = 25;
constexpr int kPerLine = 23;

// 575 distinct-enough full-width characters: kana and common kanji.
std::vector<std::string> BacklogCharacters()
{
    const std::string pool = plat::Sjis(
        u8"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
        u8"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
        u8"日本語漢字文章表示確認試験画面背景音楽選択保存読込設定終了開始時間場所人物名前会話物語世界");
    std::vector<std::string> out;
    for (size_t i = 0; out.size() < size_t(kLines * kPerLine); i = (i + 2) % pool.size())
        out.push_back(pool.substr(i, 2));
    return out;
}

void AddBudget(benchmark::State& state)
{
    using C = benchmark::Counter;
    state.counters["of_16.7ms"] = C(1.0 / 60.0, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["of_16ms"] = C(0.016, C::kIsIterationInvariantRate | C::kInvert);
}

void Redraw(TextLayer& layer, const std::vector<std::string>& chars)
{
    layer.Clear(0);
    layer.SetCursor(0, 0);
    for (int line = 0; line < kLines; ++line) {
        for (int k = 0; k < kPerLine; ++k)
            layer.Print(0, 0xFFFFFF, 0, chars[size_t(line * kPerLine + k)].c_str(), nullptr, nullptr);
        layer.NewLine();
    }
}

NodePtr<TextLayer> BacklogLayer()
{
    NodePtr<TextLayer> layer(new TextLayer(kPerLine * 24, kLines * 24));
    layer->SetFont(24, 0, plat::SjisView(u8"ＭＳ 明朝").data());
    layer->SetTextFlags(TextAntiAliased);
    return layer;
}

void BM_TextLayerBacklogSize_Cold(benchmark::State& state)
{
    const std::vector<std::string> chars = BacklogCharacters();
    for (auto _ : state) {
        NodePtr<TextLayer> layer = BacklogLayer();  // a new Font: nothing folded yet
        Redraw(*layer, chars);
        benchmark::DoNotOptimize(layer->Canvas().Pixels());
    }
    AddBudget(state);
}
BENCHMARK(BM_TextLayerBacklogSize_Cold)->Unit(benchmark::kMillisecond);

void BM_TextLayerBacklogSize_Warm(benchmark::State& state)
{
    const std::vector<std::string> chars = BacklogCharacters();
    NodePtr<TextLayer> layer = BacklogLayer();
    Redraw(*layer, chars);
    for (auto _ : state) {
        Redraw(*layer, chars);  // a scroll step redraws the same page
        benchmark::DoNotOptimize(layer->Canvas().Pixels());
    }
    AddBudget(state);
}
BENCHMARK(BM_TextLayerBacklogSize_Warm)->Unit(benchmark::kMillisecond);

// The floor: the rasteriser alone, 575 mono glyphs at 96 px.
void BM_TextFloorFreeTypeMono96(benchmark::State& state)
{
    const std::vector<std::string> chars = BacklogCharacters();
    plat::LogFont lf;
    lf.height = 96;
    lf.pitchAndFamily = 1;
    lf.SetFace(plat::SjisView(u8"ＭＳ 明朝"));
    plat::FontRef font = plat::CreateFont(lf);
    plat::GlyphBitmap g;
    for (auto _ : state) {
        for (const std::string& c : chars) {
            auto code = static_cast<uint16_t>(static_cast<unsigned char>(c[0]) << 8 | static_cast<unsigned char>(c[1]));
            font->Glyph(code, plat::GlyphMode::Mono, g);
            benchmark::DoNotOptimize(g.bits.data());
        }
    }
    AddBudget(state);
}
BENCHMARK(BM_TextFloorFreeTypeMono96)->Unit(benchmark::kMillisecond);

void BM_TextMessageSkipMode(benchmark::State& state)
{
    std::string text;
    const std::vector<std::string> chars = BacklogCharacters();
    for (int i = 0; i < 100; ++i)
        text += chars[size_t(i * 5 % chars.size())];
    NodePtr<TextLayer> layer(new TextLayer(736, 140));
    layer->SetFont(32, 3, plat::SjisView(u8"ＭＳ 明朝").data());
    layer->SetTextFlags(3 | TextAntiAliased);
    for (auto _ : state) {
        layer->Clear(0);
        layer->SetCursor(0, 0);
        layer->Print(0, 0xFFFFFF, 0, text.c_str(), nullptr, nullptr);
        benchmark::DoNotOptimize(layer->Canvas().Pixels());
    }
    AddBudget(state);
}
BENCHMARK(BM_TextMessageSkipMode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
