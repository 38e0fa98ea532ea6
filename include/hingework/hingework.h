// Hingework, a BBS door framework for Linux: everything a door author calls.
#pragma once

#include "hingework/caller.h"
#include "hingework/data.h"
#include "hingework/input.h"
#include "hingework/keys.h"
#include "hingework/log.h"
#include "hingework/options.h"
#include "hingework/output.h"
#include "hingework/screen.h"
#include "hingework/screens.h"
#include "hingework/session.h"
#include "hingework/time.h"
