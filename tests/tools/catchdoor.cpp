// catchdoor: a door on the public calls whose flow catches everything and
// carries on: each answer is acted on inside a catch (...), and it asks
// again, for ever. "end" hands the caller back to the BBS; anything else is
// said back. What ends the session (that end, a hang-up, SIGTERM) must end
// the program all the same.
#include <string>

#include "hingework/hingework.h"

int main(int argc, char** argv) {
  return hingework::RunDoor(argc, argv, {.name = "CATCHDOOR", .version = "1.0"}, [] {
    for (;;) {
      try {
        const std::string answer = hingework::Ask({.prompt = "Say: "});
        if (answer == "end") hingework::ReturnToBbs(false);
        hingework::Write("You said " + answer, {.newline = true});
      } catch (...) {
        hingework::Write("Caught it; going on.", {.newline = true});
      }
    }
  });
}
