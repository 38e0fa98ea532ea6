// BULLETINS' program: the flow of reader.cpp as a door.
#include "reader.h"

int main(int argc, char** argv) { return hingework::RunDoor(argc, argv, kBulletins, Bulletins); }
