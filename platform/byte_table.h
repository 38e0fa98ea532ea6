// The state tables of the byte decoders: each state is a list of byte ranges,
// each with an action and a next state, laid at compile time into a 256-entry
// lookup, where a byte covered twice or not at all stops the build; and the
// states' tables gathered in the order of State, where a table out of place
// or a state without one stops the build too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

template <typename Do, typename State>
struct ByteTable {
  struct Range {
    uint8_t first;
    uint8_t last;
    Do action;
    State next;
  };
  struct Transition {
    Do action;
    State next;
  };
  using Table = std::array<Transition, 256>;

  // A state's own ranges, and those it shares with other states (a rule
  // written once for all of them).
  // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): own first; shared is named at each call
  static constexpr Table Expand(std::span<const Range> own, std::span<const Range> shared = {}) {
    Table table{};
    std::array<bool, 256> covered{};
    auto lay = [&](const Range& range) {
      for (int b = range.first; b <= range.last; ++b) {
        if (covered[b]) throw "byte covered twice";
        covered[b] = true;
        table[b] = {range.action, range.next};
      }
    };
    for (const Range& range : own) lay(range);
    for (const Range& range : shared) lay(range);
    for (bool c : covered) {
      if (!c) throw "byte not covered";
    }
    return table;
  }

  // A state's table, named by its state.
  struct StateTable {
    State state;
    Table table;
  };

  // The tables indexed by State: every state once, in its order, so a table
  // moved, dropped or added to the enum without its table does not build.
  template <size_t kStates>
  static constexpr std::array<Table, kStates> InStateOrder(const StateTable (&tables)[kStates]) {
    std::array<Table, kStates> ordered{};
    for (size_t i = 0; i < kStates; ++i) {
      if (static_cast<size_t>(tables[i].state) != i) throw "a state's table out of the order of State";
      ordered[i] = tables[i].table;
    }
    return ordered;
  }
};

}  // namespace platform
