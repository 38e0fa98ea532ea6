// ONELINERS' program: the flow of wall.cpp as a door.
#include "wall.h"

int main(int argc, char** argv) { return hingework::RunDoor(argc, argv, kOneliners, Wall); }
