// Throughput of the local console's ANSI interpreter on what screen files
// hold: mostly printable CP437 with a colour change every few characters,
// fed in the 256-byte pieces a screen file is read in. The local mirror must
// never be what slows a screen file down.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console.h"

namespace {

// A fixed pseudo-random sequence, so every run measures the same bytes.
struct Random {
  uint32_t state = 2463534242u;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// Rows of 79 cells: shade and box characters and words, an SGR every 3 to 8
// cells, now and then a cursor-forward over blanks, CR LF at the end.
std::string TypicalArt(size_t bytes) {
  static const char* const kColours[] = {"\x1b[0;1;33m", "\x1b[0;36m",      "\x1b[1;44m", "\x1b[0;31;40m",
                                         "\x1b[35m",     "\x1b[0;1;37;41m", "\x1b[32m",   "\x1b[0m"};
  static const uint8_t kGlyphs[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xC4, 0xCD, 0xBA, 0xB3, 'Z', 'e', 'n', ' '};
  Random random;
  std::string art;
  while (art.size() < bytes) {
    int col = 1;
    while (col < 80) {
      art += kColours[random.Below(8)];
      if (random.Below(10) == 0) {
        const int skip = 2 + static_cast<int>(random.Below(6));
        art += "\x1b[" + std::to_string(skip) + "C";
        col += skip;
      }
      for (int run = 3 + static_cast<int>(random.Below(6)); run > 0 && col < 80; --run, ++col) {
        art += static_cast<char>(kGlyphs[random.Below(sizeof kGlyphs)]);
      }
    }
    art += "\r\n";
  }
  return art;
}

std::string Fixture() {
  std::ifstream in(HINGEWORK_SOURCE_DIR "/tests/fixtures/console_art.ans", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void FeedInPieces(benchmark::State& state, const std::string& bytes) {
  platform::Console console;
  const std::string_view all(bytes);
  for (auto _ : state) {
    for (size_t at = 0; at < all.size(); at += 256) console.Write(all.substr(at, 256));
    benchmark::DoNotOptimize(console.Cells().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_ConsoleTypicalArt(benchmark::State& state) { FeedInPieces(state, TypicalArt(1 << 20)); }
BENCHMARK(BM_ConsoleTypicalArt);

// The project's own art, cleared and repainted each time.
void BM_ConsoleFixtureArt(benchmark::State& state) { FeedInPieces(state, Fixture()); }
BENCHMARK(BM_ConsoleFixtureArt);

void BM_ConsolePlainText(benchmark::State& state) {
  std::string text;
  while (text.size() < (1 << 20)) text += "The quick brown fox jumps over the lazy sysop, line after line.\r\n";
  FeedInPieces(state, text);
}
BENCHMARK(BM_ConsolePlainText);

}  // namespace

BENCHMARK_MAIN();
