/* The floor for the line benchmarks: the least a door on this line can do.
 * On fd 0 and 1 as the door's /FD line: one byte at start, then it blocks
 * in one poll, echoes each byte, and on "1" sends the file named on its
 * command line as a program would, read whole and written in one write
 * (which the kernel takes in as large pieces as the line holds), followed
 * by the door's pause prompt. It ends when the caller hangs up. */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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

/* The screen with the prompt after it, so that it goes out in one write. */
static char *load(const char *path, size_t *size) {
  static const char prompt[] = " Press (ENTER) to Continue ";
  int f = open(path, O_RDONLY);
  struct stat st;
  if (f < 0 || fstat(f, &st) != 0) {
    if (f >= 0) close(f);
    return NULL;
  }
  char *data = malloc((size_t)st.st_size + sizeof prompt);
  size_t have = 0;
  ssize_t n = 0;
  while (data && have < (size_t)st.st_size && (n = read(f, data + have, (size_t)st.st_size - have)) > 0) {
    have += (size_t)n;
  }
  close(f);
  if (data) memcpy(data + have, prompt, sizeof prompt - 1);
  *size = have + sizeof prompt - 1;
  return data;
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
    /* Read when asked, as a door reads its screen file each time. */
    size_t size = 0;
    char *screen = load(argv[1], &size);
    int gone = screen && put(screen, size) < 0;
    free(screen);
    if (gone) return 0;
  }
}
