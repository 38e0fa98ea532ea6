// The line editor's cost per key on a long answer: the caller types an answer
// of 100 kB and of 1 MB without a blank at the menu (no length limit), on the
// fake platform, so the figure is the editor's own work and not the line's.
// A key must cost the same whatever came before it.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/input/line_input.h"
#include "framework/state/door_state.h"
#include "tests/support/fake_platform.h"

namespace {

void LongAnswer(benchmark::State& state) {
  const auto length = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    fake::World world;
    world.StartRemoteSession(10, 0, 1);
    hingework::door.cursor_row = 23;
    hingework::door.cursor_col = 1;
    world.line.CallerSends(world.In(1), std::string(length, 'x') + "\r");
    state.ResumeTiming();
    hingework::LineInput(
        {.prompt = "Enter the {Screen Number{ to View or ^Q^ to Quit: ", .time_limit = 160, .prompt_row = 23});
    benchmark::DoNotOptimize(hingework::door.last_input.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * length));
}

BENCHMARK(LongAnswer)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
