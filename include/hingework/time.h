// Hingework for door authors: the caller's time. The framework counts it down
// while the door runs and writes what is left back into the drop file.
#pragma once

namespace hingework {

// Minutes the caller has left, as the framework last worked them out.
int MinutesLeft();

// Gives the caller minutes (a negative figure takes them away), as the
// sysop's time keys do; the figures are worked out again at once.
void GiveMinutes(int minutes);

// Waits about `seconds` seconds, showing and reading nothing: keys typed
// meanwhile wait for the next Ask, and so do the sysop's. A hang-up or
// SIGTERM cuts the wait short; the next call then ends the session.
void Delay(int seconds);

}  // namespace hingework
