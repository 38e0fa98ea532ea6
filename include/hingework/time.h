// Hingework for door authors: the caller's time. The framework counts it down
// while the door runs and writes what is left back into the drop file.
#pragma once

namespace hingework {

// Minutes the caller has left, as the framework last worked them out.
int MinutesLeft();

// Gives the caller minutes (a negative figure takes them away), as the
// sysop's time keys do; the figures are worked out again at once.
void GiveMinutes(int minutes);

}  // namespace hingework
