// ZENTHARO: shows the sysop's screen files to a caller. The program's entry:
// the kit's program around the viewer.
#include "app/zentharo/viewer.h"
#include "hingework/session.h"

int main(int argc, char** argv) { return hingework::RunDoor(argc, argv, zentharo::Identity(), zentharo::ViewerFlow); }
