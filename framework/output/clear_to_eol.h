// Clearing the rest of a line on both screens.
#pragma once

namespace hingework {

// Clears from (row, col) to the end of that row on both screens; positions
// outside the text area do nothing.
void ClearToEndOfLine(int row, int col, int bg);

}  // namespace hingework
