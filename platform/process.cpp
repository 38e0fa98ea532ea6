// What every process service shares.
#include "platform/process.h"

namespace platform {

std::string JoinCommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return tail;
}

}  // namespace platform
