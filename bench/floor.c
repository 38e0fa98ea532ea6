/* The floor for the line benchmark: the least a door on this line can do.
 * On fd 0 and 1 as the door's /FD line: one byte at start, then it blocks
 * in poll, echoes each byte, and on "1" sends the file named on its command
 * line in 256-byte pieces followed by the door's pause prompt. It ends when
 * the caller hangs up. */
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static int put(const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

int main(int argc, char **argv) {
  struct termios t;
  if (tcgetattr(0, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
  }
  if (put("\x1b", 1) < 0) return 0;
  for (;;) {
    struct pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) continue;
    char c;
    if (read(0, &c, 1) <= 0) return 0;
    if (c != '1' || argc < 2) {
      if (put(&c, 1) < 0) return 0;
      continue;
    }
    int f = open(argv[1], O_RDONLY);
    char piece[256];
    ssize_t n;
    while (f >= 0 && (n = read(f, piece, sizeof piece)) > 0) {
      if (put(piece, (size_t)n) < 0) return 0;
    }
    if (f >= 0) close(f);
    const char *prompt = " Press (ENTER) to Continue ";
    if (put(prompt, strlen(prompt)) < 0) return 0;
  }
}
