// What this session is to an attach command that asks (zentharo --nodes):
// the node, the caller, the time and the line, from the door state. The
// console endpoint answers with it; it is never shown to the caller.
#pragma once

#include "platform/attach_protocol.h"

namespace hingework {

// The summary as of now; the node is the one the session runs on, the
// instance, process and attach state are the endpoint's to fill.
platform::attach::SessionSummary DescribeSession();

}  // namespace hingework
