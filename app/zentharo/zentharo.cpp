// ZENTHARO: shows the sysop's screen files to a caller. The program's entry:
// the framework's program around the viewer.
#include "app/zentharo/viewer.h"
#include "framework/session/program.h"

int main(int argc, char** argv) {
  return hingework::RunProgram(argc, argv, {"zentharo", zentharo::kDoorName, zentharo::kDoorVersion},
                               [] { zentharo::RunViewer(); });
}
