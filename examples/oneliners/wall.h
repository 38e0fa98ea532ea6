// ONELINERS: the wall of one-liners a BBS's callers leave for the next.
#pragma once

#include "hingework/session.h"

// The door's name and version.
extern const hingework::DoorIdentity kOneliners;

// The door's flow: the wall, a line added, the caller handed back.
void Wall();
