// BULLETINS: the sysop's bulletins for callers to read.
#pragma once

#include "hingework/session.h"

// The door's name, version and options.
extern const hingework::DoorIdentity kBulletins;

// The door's flow: the list of bulletins, each read, the caller handed back.
void Bulletins();
