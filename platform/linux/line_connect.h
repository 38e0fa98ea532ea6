// The caller on a connection the door makes itself, to where the BBS
// listens for it (--connect): a TCP port on 127.0.0.1, or a Unix socket's
// path. It owns connecting once, at the first Open, without waiting past a
// guard or a signal to go; refusing a Unix socket whose listener is neither
// the door's own user nor root; keeping the socket across the idle
// re-initialisation; and closing it at Release. The byte pump and hang-up
// detection are the descriptor line's (line_fd.h).
#pragma once

#include <string>

#include "platform/linux/line_fd.h"

namespace platform {

class ConnectedLine : public FdLine {
 public:
  // `path` when not empty, else 127.0.0.1:`port`.
  ConnectedLine(int port, std::string path);
  ~ConnectedLine() override;

  // kDriverPresent once connected; 0 when the connection cannot be made
  // (nothing listens, the peer is another user's, the guard ran out, a
  // signal to go came), and WhyNotOpen says why. A failed connection is not
  // tried again.
  int Open(const LineSettings& settings) override;
  void Release() override;
  std::string WhyNotOpen() const override { return why_not_; }

 private:
  int port_;
  std::string path_;
  int fd_ = -1;
  bool tried_ = false;
  std::string why_not_;
};

}  // namespace platform
