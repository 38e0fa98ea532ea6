// throwdoor: a door on the public calls whose flow fails as a door author's
// code does. It asks what to fail with: "runtime" throws a std::runtime_error
// of its own, "memory" std::bad_alloc, "other" an int; anything else is taken
// as a number by std::stoi, which throws for letters (std::invalid_argument)
// and for eleven digits (std::out_of_range). A number is said back and the
// flow returns.
#include <new>
#include <stdexcept>
#include <string>

#include "hingework/hingework.h"

int main(int argc, char** argv) {
  return hingework::RunDoor(argc, argv, {.name = "THROWDOOR", .version = "1.0"}, [] {
    const std::string answer = hingework::Ask({.prompt = "Fail with: "});
    if (answer == "runtime") throw std::runtime_error("the door's own failure");
    if (answer == "memory") throw std::bad_alloc();
    if (answer == "other") throw 42;
    hingework::Write("The number is " + std::to_string(std::stoi(answer)), {.newline = true});
  });
}
