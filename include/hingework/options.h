// Hingework for door authors: a door's own options. The door declares them
// in its identity (DoorIdentity::options); the framework takes them and
// their values out of the command line with its own, before it reads the
// configuration path and the switches (LOCAL, /FD), so a value never passes
// for one of those. `--help` lists them after the framework's; an option
// neither knows is still refused (exit status 2). A name the framework
// has (--log, --node...) stays the framework's.
//
//   {.name = "GUESS", .version = "1.0",
//    .options = {{.name = "--range", .value = "N", .help = "guess a number from 1 to N"}}}
//   ...
//   const std::optional<std::string> range = hingework::OptionValue("--range");
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hingework {

// Name the fields in this order.
struct DoorOption {
  std::string name;   // "--range": two dashes and a name
  std::string value;  // what --help calls its value ("N", "DIR"); empty: a switch that takes none
  std::string help;   // one line for --help
};

// The value the command line gave the door's option (as "--name VALUE" or
// "--name=VALUE", the last one when given twice); "" for a switch that was
// given; none when it was not given.
std::optional<std::string> OptionValue(std::string_view name);

}  // namespace hingework
