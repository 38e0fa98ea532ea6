// Hingework for door authors: files every node of the door shares (a high
// score table, a wall of one-liners), in the door's data directory:
// --door-data DIR, else a directory `data` beside the configuration file
// (in a local test session, in the working directory), made when first
// needed. `--check` tells the sysop when it cannot be made there.
//
// Two nodes never change a file at once: every change locks a lock file of
// its own beside it (NAME.lock), reads the file, and writes the new bytes to
// a temporary file beside it, renamed over the name once whole, so a reader
// sees the old file or the new one, never half of either. A symbolic link on
// the way is followed only when the door's own user or the directory's owner
// made it.
//
//   hingework::ChangeDataFile("SCORES.TXT", [](std::string scores) { return scores + "JOHN 5\n"; });
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace hingework {

// The data directory, made when missing; a directory that cannot be had
// ends the session as a failure naming it.
std::string DataDirectory();

// The file's bytes, "" when it does not exist yet. `name` is a plain file
// name (no slash, not "." or ".."): anything else is a failure.
std::string ReadDataFile(std::string_view name);

// Reads the file ("" when it does not exist yet), hands its bytes to
// `change`, and writes back what `change` returns, all under the file's
// lock; returns the bytes written. An exception out of `change` leaves the
// file as it was (and ends the session, as any exception of the door's
// does). `change` must not read or change the same file: it would wait for
// its own lock.
std::string ChangeDataFile(std::string_view name, const std::function<std::string(std::string)>& change);

}  // namespace hingework
