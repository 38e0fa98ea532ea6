// The probe of the caller's terminal for ANSI: a cursor-position request,
// and the answer's "[" taken as yes.
#pragma once

namespace hingework {

// Sets ansi_mode when the caller's terminal answers the cursor
// position request (twice, two seconds each); never clears it.
void DetectAnsi();

}  // namespace hingework
