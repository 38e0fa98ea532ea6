// ZENTHARO: shows the sysop's screen files to a caller.
#include "framework/door_state.h"

using namespace hingework;

int main() {
  door.door_name = "ZENTHARO";
  door.door_version = " 1.7";
  return 0;
}
