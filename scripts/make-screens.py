#!/usr/bin/env python3
"""Makes ZENTHARO's example screen files in screens/ and checks them.

    python3 scripts/make-screens.py            # write screens/, then check them
    python3 scripts/make-screens.py --check    # only check what is in screens/
    python3 scripts/make-screens.py --show 3   # print screen 3 as text (CP437 decoded)
    python3 scripts/make-screens.py --png DIR  # also draw each screen to DIR/NAME.png

Every picture is drawn on a Canvas of cells (a CP437 byte, a PC colour 0-15
for the glyph, 0-7 behind it, and blink), often through a Pixels layer of
half-cell pixels. The encoder turns a canvas into ANSI bytes, and the checker
reads those bytes back on its own, the way a PC console would, so a fault in
the encoder cannot hide a fault in a file.
"""

import argparse
import gzip
import os
import random
import re
import struct
import sys
import zlib

ESC = "\x1b"
COLS = 79  # column 80 is never written: a PC console wraps as soon as it is
ROWS = 22  # rows 23-25 belong to the door's prompt and the sysop's status lines

# PC colour numbers, the order of the attribute byte.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]  # the same permutation undoes itself

# CP437 bytes used by name.
SHADE1, SHADE2, SHADE3, FULL = 0xB0, 0xB1, 0xB2, 0xDB
LOWER, LEFT, RIGHT, UPPER = 0xDC, 0xDD, 0xDE, 0xDF
SMALLSQ, MIDDOT, BULLET = 0xFE, 0xFA, 0xF9

BOXES = {
    # corners tl tr bl br, horizontal, vertical, tees left right top bottom, cross
    "single": dict(tl=0xDA, tr=0xBF, bl=0xC0, br=0xD9, h=0xC4, v=0xB3, lt=0xC3, rt=0xB4, tt=0xC2, bt=0xC1, x=0xC5),
    "double": dict(tl=0xC9, tr=0xBB, bl=0xC8, br=0xBC, h=0xCD, v=0xBA, lt=0xCC, rt=0xB9, tt=0xCB, bt=0xCA, x=0xCE),
    # double across, single down: the tees that join a single rule to a double frame
    "dh": dict(tl=0xD5, tr=0xB8, bl=0xD4, br=0xBE, h=0xCD, v=0xB3, lt=0xC6, rt=0xB5, tt=0xD1, bt=0xCF, x=0xD8),
    "dv": dict(tl=0xD6, tr=0xB7, bl=0xD3, br=0xBD, h=0xC4, v=0xBA, lt=0xC7, rt=0xB6, tt=0xD2, bt=0xD0, x=0xD7),
}


def cp(text):
    """Text as CP437 bytes; the art is written in Unicode where that reads better."""
    return text.encode("cp437")


# --------------------------------------------------------------------------
# Drawing


class Canvas:
    """Cells of one screen, 1-based like the console. A None colour means
    'whatever is current', which lets the encoder skip needless SGR changes
    for a space (no glyph colour shows) or a full block (no background shows)."""

    def __init__(self, rows=ROWS):
        self.rows = rows
        self.cells = [[(0x20, None, BLACK, False) for _ in range(COLS)] for _ in range(rows)]

    def put(self, r, c, ch, fg=None, bg=None, blink=False):
        if not (1 <= r <= self.rows and 1 <= c <= COLS):
            raise ValueError("cell %d,%d is off the canvas" % (r, c))
        if isinstance(ch, str):
            ch = cp(ch)[0]
        if (fg is not None and not 0 <= fg < 16) or (bg is not None and not 0 <= bg < 8):
            raise ValueError("colours %r on %r at %d,%d: a background is one of 0-7" % (fg, bg, r, c))
        old = self.cells[r - 1][c - 1]
        if bg is None and ch != FULL:
            bg = old[2]
            if bg is None:
                raise ValueError("glyph 0x%02X at %d,%d needs a background" % (ch, r, c))
        self.cells[r - 1][c - 1] = (ch, fg, bg, blink)

    def get(self, r, c):
        return self.cells[r - 1][c - 1]

    def text(self, r, c, s, fg, bg=None, blink=False):
        data = cp(s) if isinstance(s, str) else bytes(s)
        for i, ch in enumerate(data):
            self.put(r, c + i, ch, fg, bg, blink)
        return c + len(data)

    def center(self, r, s, fg, bg=None, left=1, right=COLS):
        width = len(s)
        c = left + (right - left + 1 - width) // 2
        self.text(r, c, s, fg, bg)
        return c

    def fill(self, r1, c1, r2, c2, ch, fg=None, bg=None):
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                self.put(r, c, ch, fg, bg)

    def box(self, r1, c1, r2, c2, fg, bg=None, style="single", inside=None):
        b = BOXES[style]
        if inside is not None:
            self.fill(r1 + 1, c1 + 1, r2 - 1, c2 - 1, " ", None, inside)
        for c in range(c1 + 1, c2):
            self.put(r1, c, b["h"], fg, bg)
            self.put(r2, c, b["h"], fg, bg)
        for r in range(r1 + 1, r2):
            self.put(r, c1, b["v"], fg, bg)
            self.put(r, c2, b["v"], fg, bg)
        self.put(r1, c1, b["tl"], fg, bg)
        self.put(r1, c2, b["tr"], fg, bg)
        self.put(r2, c1, b["bl"], fg, bg)
        self.put(r2, c2, b["br"], fg, bg)

    def hrule(self, r, c1, c2, fg, bg=None, style="single", ends=True):
        b = BOXES[style]
        for c in range(c1, c2 + 1):
            self.put(r, c, b["h"], fg, bg)
        if ends:
            self.put(r, c1, b["lt"], fg, bg)
            self.put(r, c2, b["rt"], fg, bg)

    def shadow(self, r1, c1, r2, c2):
        """The dark drop shadow of a panel: one column right, one row down."""
        for r in range(r1 + 1, r2 + 2):
            if r <= self.rows and c2 + 1 <= COLS:
                self.put(r, c2 + 1, SHADE2, DGREY, BLACK)
        for c in range(c1 + 1, c2 + 2):
            if r2 + 1 <= self.rows and c <= COLS:
                self.put(r2 + 1, c, SHADE2, DGREY, BLACK)

    def title_bar(self, r, text, fg, bg, c1=1, c2=COLS):
        """A band with a shaded lead-in and lead-out on each side of the title."""
        for c in range(c1, c2 + 1):
            self.put(r, c, " ", None, bg)
        ramp = [SHADE1, SHADE2, SHADE3]
        for i, ch in enumerate(ramp):
            self.put(r, c1 + i, ch, bg, BLACK)
            self.put(r, c2 - i, ch, bg, BLACK)
        self.center(r, text, fg, bg, c1, c2)


class Pixels:
    """Half-cell pixels: each cell is two square pixels, top and bottom, drawn
    with the half-block glyphs. A tag names what a pixel shows, so that glyphs
    can be laid on later only where a whole cell shows one thing."""

    def __init__(self, rows=ROWS, fill=BLACK, tag="bg"):
        self.w = COLS
        self.h = rows * 2
        self.col = [[fill] * self.w for _ in range(self.h)]
        self.tag = [[tag] * self.w for _ in range(self.h)]

    def set(self, x, y, colour, tag=None):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.col[y][x] = colour
            if tag is not None:
                self.tag[y][x] = tag

    def rect(self, x1, y1, x2, y2, colour, tag=None):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.set(x, y, colour, tag)

    def disc(self, cx, cy, radius, colour, tag=None):
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.set(x, y, colour, tag)

    def cell_tag(self, r, c):
        """The tag of cell r,c when both of its pixels share it, else None."""
        top, bottom = self.tag[2 * r - 2][c - 1], self.tag[2 * r - 1][c - 1]
        return top if top == bottom else None

    def draw(self, canvas, r1=1, r2=None):
        r2 = canvas.rows if r2 is None else r2
        for r in range(r1, r2 + 1):
            for c in range(1, COLS + 1):
                top, bottom = self.col[2 * r - 2][c - 1], self.col[2 * r - 1][c - 1]
                canvas.put(r, c, *half_cell(top, bottom))


def half_cell(top, bottom):
    """The glyph and colours that show two stacked pixels. The background can
    only be one of the eight dark colours, so two bright pixels cannot share
    a cell: the art keeps such pairs rare."""
    if top == bottom:
        return (0x20, None, top) if top < 8 else (FULL, top, None)
    if bottom < 8:
        return (UPPER, top, bottom)
    if top < 8:
        return (LOWER, bottom, top)
    return (FULL, top, None)  # two bright colours: the top one wins the cell


# --------------------------------------------------------------------------
# Encoding


def sgr(cur, want):
    """The SGR sequence from state cur to state want: (fg 0-15, bg 0-7, blink)."""
    fg, bg, blink = want
    params = []
    if (cur[0] >= 8 and fg < 8) or (cur[2] and not blink):
        params.append(0)  # the only way back from bright or blink
        cur = (GREY, BLACK, False)
    if fg >= 8 and cur[0] < 8:
        params.append(1)
    if blink and not cur[2]:
        params.append(5)
    if fg & 7 != cur[0] & 7:
        params.append(30 + PC_TO_ANSI[fg & 7])
    if bg != cur[1]:
        params.append(40 + PC_TO_ANSI[bg])
    if not params:
        return b""
    return (ESC + "[" + ";".join(map(str, params)) + "m").encode()


def is_blank(cell):
    return cell[0] == 0x20 and cell[2] == BLACK


def encode(canvas):
    """ANSI bytes that draw the canvas on a cleared screen, CR LF after each
    row, and jumps over long blank runs. Row 22 gets no CR LF: the cursor
    would land on row 23, and the door's pause scrolls the screen up a row
    to make room for its prompt when the cursor is already there."""
    out = bytearray((ESC + "[0m" + ESC + "[2J" + ESC + "[1;1H").encode())
    state = (GREY, BLACK, False)
    last_row = max((r for r in range(1, canvas.rows + 1)
                    if not all(is_blank(x) for x in canvas.cells[r - 1])), default=1)
    for r in range(1, last_row + 1):
        row = canvas.cells[r - 1]
        end = max((c for c in range(1, COLS + 1) if not is_blank(row[c - 1])), default=0)
        c = 1
        while c <= end:
            run = c
            while run <= end and is_blank(row[run - 1]):
                run += 1
            jump = (ESC + "[%d;%dH" % (r, run)).encode()
            if run - c > len(jump):
                out += jump
                c = run
                continue
            ch, fg, bg, blink = row[c - 1]
            if fg is None:
                fg = state[0]
            if bg is None:
                bg = state[1]
            if ch == 0x20:
                fg, blink = state[0], state[2]
            elif ch == FULL:
                bg = state[1]
            code = sgr(state, (fg, bg, blink))
            out += code
            state = (fg, bg, blink)
            out.append(ch)
            c += 1
        if r < ROWS:
            out += b"\r\n"
    out += (ESC + "[0m").encode()
    return bytes(out)


# --------------------------------------------------------------------------
# Checking: the bytes alone, read as a PC console reads them


ALLOWED_SGR = {0, 1, 5} | set(range(30, 38)) | set(range(40, 48))


class Fault(Exception):
    pass


def simulate(data, last_text_row=ROWS):
    """Plays the bytes on an 80 x 25 grid and returns it; raises Fault on any
    byte that would break the screen rules."""
    grid = [[(0x20, GREY, BLACK, False) for _ in range(80)] for _ in range(25)]
    row, col = 1, 1
    fg, bg, blink = GREY, BLACK, False
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B:
            if i + 1 >= len(data) or data[i + 1] != 0x5B:
                raise Fault("ESC not followed by [ at byte %d" % i)
            j = i + 2
            while j < len(data) and (0x30 <= data[j] <= 0x39 or data[j] == 0x3B):
                j += 1
            if j >= len(data) or not 0x40 <= data[j] <= 0x7E:
                raise Fault("unfinished or odd sequence at byte %d" % i)
            text = data[i + 2:j].decode()
            params = [int(p) if p else None for p in text.split(";")] if text else []
            final = chr(data[j])
            if final in "Hf":
                row = params[0] if params and params[0] else 1
                col = params[1] if len(params) > 1 and params[1] else 1
                if not (1 <= row <= 23 and 1 <= col <= 79):
                    raise Fault("cursor sent to %d,%d at byte %d" % (row, col, i))
            elif final == "m":
                for p in params or [0]:
                    p = 0 if p is None else p
                    if p not in ALLOWED_SGR:
                        raise Fault("SGR %d at byte %d" % (p, i))
                    if p == 0:
                        fg, bg, blink = GREY, BLACK, False
                    elif p == 1:
                        fg |= 8
                    elif p == 5:
                        blink = True
                    elif p < 40:
                        fg = (fg & 8) | ANSI_TO_PC[p - 30]
                    else:
                        bg = ANSI_TO_PC[p - 40]
            elif final == "J" and params == [2]:
                grid = [[(0x20, fg, bg, blink) for _ in range(80)] for _ in range(25)]
                row, col = 1, 1
            elif final == "C":
                col += params[0] if params and params[0] else 1
                if col > 79:
                    raise Fault("cursor moved to column %d at byte %d" % (col, i))
            else:
                raise Fault("sequence ESC[%s%s at byte %d is not one a screen needs" % (text, final, i))
            i = j + 1
            continue
        if b == 0x0D:
            if data[i + 1:i + 2] != b"\n":
                raise Fault("CR without LF at byte %d" % i)
            col = 1
        elif b == 0x0A:
            if data[i - 1:i] != b"\r":
                raise Fault("LF without CR at byte %d" % i)
            row += 1
            if row > 23:
                raise Fault("line feed below row 23 at byte %d" % i)
        elif b < 0x20 or b == 0x7F:
            raise Fault("control byte 0x%02X at byte %d" % (b, i))
        else:
            if col > 79:
                raise Fault("glyph 0x%02X written in column %d, row %d" % (b, col, row))
            if row > last_text_row:
                raise Fault("glyph 0x%02X written on row %d" % (b, row))
            grid[row - 1][col - 1] = (b, fg, bg, blink)
            col += 1
        i += 1
    if row > ROWS:
        raise Fault("leaves the cursor on row %d: the door's pause would scroll the screen" % row)
    return grid


def visible(cell):
    """What a cell looks like, leaving out what cannot show."""
    ch, fg, bg, blink = cell
    if ch == 0x20:
        return (ch, None, bg, False)
    if ch == FULL:
        return (ch, fg, None, blink)
    return (ch, fg, bg, blink)


def check_file(name, data, canvas=None):
    """Raises Fault unless the file keeps every rule; with the canvas it was
    made from, also that it shows exactly that canvas."""
    if b"\x1a" in data:
        raise Fault("holds a Ctrl-Z at byte %d" % data.index(b"\x1a"))
    if b"SAUCE" in data[-256:]:
        raise Fault("carries a SAUCE record")
    if not data.startswith((ESC + "[0m" + ESC + "[2J").encode()):
        raise Fault("does not begin with ESC[0m ESC[2J")
    if not data.endswith((ESC + "[0m").encode()):
        raise Fault("does not end with ESC[0m")
    grid = simulate(data, ROWS)
    if canvas is not None:
        for r in range(1, 26):
            for c in range(1, 81):
                got = visible(grid[r - 1][c - 1])
                want = visible(canvas.get(r, c)) if r <= canvas.rows and c <= COLS else (0x20, None, BLACK, False)
                if want[1] is None and want[0] != 0x20:
                    got = (got[0], None) + got[2:]
                if got != want:
                    raise Fault("cell %d,%d shows %r, drawn as %r" % (r, c, got, want))
    return grid


def grid_text(grid, rows=25):
    return [bytes(cell[0] for cell in line).decode("cp437").rstrip() for line in grid[:rows]]


# --------------------------------------------------------------------------
# A picture of a screen, for looking at the art (needs a PSF console font)

PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
           (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
FONT_DIR = "/usr/share/consolefonts"
FONT_NAMES = ["Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz", "Uni1-VGA16.psf.gz", "Lat15-VGA16.psf.gz"]


def read_psf1(path):
    """The glyphs of a PSF1 font with a Unicode table, by code point."""
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04" or not data[2] & 2 or data[3] != 16:
        return {}
    count = 512 if data[2] & 1 else 256
    by_code = {}
    pos, index = 4 + count * 16, 0
    while pos + 1 < len(data) and index < count:
        (u,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if u == 0xFFFF:
            index += 1
        elif u != 0xFFFE:
            by_code.setdefault(u, data[4 + index * 16:4 + (index + 1) * 16])
    return by_code


def load_psf():
    """8 x 16 glyphs for all 256 bytes, taken from the first console font
    that has each; the block glyphs are drawn here, as they are exact."""
    fonts = [read_psf1(os.path.join(FONT_DIR, n)) for n in FONT_NAMES if os.path.exists(os.path.join(FONT_DIR, n))]
    fonts = [f for f in fonts if f]
    if not fonts:
        return None
    blocks = {FULL: b"\xff" * 16, LOWER: b"\x00" * 8 + b"\xff" * 8, UPPER: b"\xff" * 8 + b"\x00" * 8,
              LEFT: b"\xf0" * 16, RIGHT: b"\x0f" * 16, 0x20: b"\x00" * 16}
    font = {}
    for b in range(256):
        if b in blocks:
            font[b] = blocks[b]
            continue
        u = ord(bytes([b]).decode("cp437")) if b >= 0x20 else 0x3F
        font[b] = next((f[u] for f in fonts if u in f), next(f[0x3F] for f in fonts if 0x3F in f))
    return font, 16


def write_png(path, grid, font):
    glyphs, height = font
    width_px, height_px = 80 * 8, 25 * height
    rows = []
    for r in range(25):
        for gy in range(height):
            line = bytearray([0])
            for c in range(80):
                ch, fg, bg, _ = grid[r][c]
                bits = glyphs[ch][gy]
                for gx in range(8):
                    line += bytes(PALETTE[fg] if bits & (0x80 >> gx) else PALETTE[bg])
            rows.append(bytes(line))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width_px, height_px, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


# --------------------------------------------------------------------------
# Shared pieces of art

# The door's name in a block face, seven pixels wide and ten high: drawn with
# half blocks, the corners round off and the Z runs a smooth diagonal.
LOGO_FONT = {
    "Z": ["#######", "#######", "     ##", "    ## ", "   ##  ", "  ##   ", " ##    ", "##     ", "#######", "#######"],
    "E": ["#######", "#######", "##     ", "##     ", "###### ", "###### ", "##     ", "##     ", "#######", "#######"],
    "N": ["##   ##", "###  ##", "###  ##", "#### ##", "## ####", "## ####", "##  ###", "##  ###", "##   ##", "##   ##"],
    "T": ["#######", "#######", "  ###  ", "  ###  ", "  ###  ", "  ###  ", "  ###  ", "  ###  ", "  ###  ", "  ###  "],
    "H": ["##   ##", "##   ##", "##   ##", "##   ##", "#######", "#######", "##   ##", "##   ##", "##   ##", "##   ##"],
    "A": [" ##### ", "#######", "##   ##", "##   ##", "#######", "#######", "##   ##", "##   ##", "##   ##", "##   ##"],
    "R": ["###### ", "#######", "##   ##", "##   ##", "###### ", "#####  ", "## ### ", "##  ###", "##   ##", "##   ##"],
    "O": [" ##### ", "#######", "##   ##", "##   ##", "##   ##", "##   ##", "##   ##", "##   ##", "#######", " ##### "],
}


def draw_logo(pix, x0, y0, colours, shadow=BLACK, tag="logo"):
    """ZENTHARO at pixel x0,y0; colours gives one colour per pixel row."""
    word = "ZENTHARO"
    for dx, dy, layer in ((1, 1, "shadow"), (0, 0, "face")):
        for i, letter in enumerate(word):
            for y, line in enumerate(LOGO_FONT[letter]):
                for x, bit in enumerate(line):
                    if bit == "#":
                        colour = shadow if layer == "shadow" else colours[y]
                        pix.set(x0 + i * 8 + x + dx, y0 + y + dy, colour, tag)


def keycap(canvas, r, c, label, cap=GREY, ink=BLACK, bg=BLACK):
    """A key top: half blocks round off a grey label."""
    canvas.put(r, c, RIGHT, cap, bg)
    canvas.text(r, c + 1, label, ink, cap)
    canvas.put(r, c + 1 + len(label), LEFT, cap, bg)
    return c + len(label) + 2


def stars(canvas, pix, rng, rows, count, tags=("sky",), colours=(WHITE, GREY, LCYAN, YELLOW)):
    glyphs = [ord("."), MIDDOT, MIDDOT, BULLET, ord("*"), ord("+")]
    for _ in range(count):
        r = rng.randint(rows[0], rows[1])
        c = rng.randint(1, COLS)
        if pix.cell_tag(r, c) in tags and canvas.get(r, c)[0] == 0x20:
            canvas.put(r, c, rng.choice(glyphs), rng.choice(colours))


def sky_gradient(canvas, pix, bands, tag="sky"):
    """Paints whole-sky cells row by row: bands maps a row to a solid
    background or to a shade glyph of one colour over another."""
    for r, (ch, fg, bg) in bands.items():
        for c in range(1, COLS + 1):
            if pix.cell_tag(r, c) == tag:
                canvas.put(r, c, ch, fg, bg)


# --------------------------------------------------------------------------
# The screens


def screen_welcome():
    """82: the door's title and a word to the caller."""
    cv = Canvas()
    rng = random.Random(82)
    pix = Pixels(fill=BLACK)
    pix.rect(1, 1, 77, 16, CYAN, "rail")
    pix.rect(2, 2, 76, 15, BLUE, "panel")
    draw_logo(pix, 8, 4, [WHITE, WHITE, YELLOW, YELLOW, YELLOW, YELLOW, BROWN, BROWN, BROWN, BROWN])
    pix.draw(cv, 1, 9)
    # Night falls towards the top of the panel; a few far stars show in it.
    for c in range(1, COLS + 1):
        if pix.cell_tag(2, c) == "panel":
            cv.put(2, c, SHADE1, BLACK, BLUE)
    stars(cv, pix, rng, (2, 8), 70, tags=("panel",), colours=(LBLUE, LBLUE, CYAN, LCYAN, WHITE))

    line = "a screen-file viewer door"
    c = cv.center(11, line, LCYAN)
    for i, ch in enumerate((SHADE1, SHADE2, SHADE3, 0xCD)):
        cv.put(11, c - 6 + i, ch, CYAN)
        cv.put(11, c + len(line) + 5 - i, ch, CYAN)

    # The caller's note on a grey card with a shadow under it.
    r1, c1, r2, c2 = 13, 12, 19, 66
    cv.box(r1, c1, r2, c2, WHITE, GREY, "double", inside=GREY)
    cv.shadow(r1, c1, r2, c2)
    cv.center(r1, " Welcome, caller ", BLUE, GREY, c1, c2)
    notes = [
        "Your sysop keeps a gallery of ANSI screens here.",
        "Pick one by its number at the menu: it is drawn",
        "just as the sysop made it. Press ENTER after each",
        "screen, then pick another, or Q to go back.",
    ]
    for i, t in enumerate(notes):
        cv.text(r1 + 1 + i, c1 + 3, t, BLACK, GREY)
    cv.center(r2 - 1, "%s  \u00b7  menu  \u00b7  quit with Q" % shipped_range(), BLUE, GREY, c1, c2)

    # The eight backgrounds, each shaded up into its bright colour.
    c = 8
    for bg in range(8):
        ramp = (0x20, SHADE1, SHADE2, SHADE3, FULL, SHADE3, SHADE2, SHADE1)
        for ch in ramp:
            cv.put(21, c, ch, bg + 8, bg)
            c += 1
    return cv


def screen_menu():
    """MENU: every numbered screen, its number in a key top and its title."""
    cv = Canvas()
    pix = Pixels(fill=BLACK)
    pix.rect(0, 1, 78, 4, BLUE, "band")
    pix.rect(0, 1, 78, 1, LBLUE, "band")
    pix.rect(0, 4, 78, 4, CYAN, "band")
    pix.draw(cv, 1, 3)
    cv.center(2, "Z E N T H A R O", WHITE, BLUE)
    cv.text(2, 3, "screen menu", LCYAN, BLUE)
    cv.text(2, 77 - len("pick a number"), "pick a number", LCYAN, BLUE)

    r1, c1, c2 = 5, 5, 74
    n = len(NUMBERED)
    r2 = r1 + n + 5
    cv.box(r1, c1, r2, c2, CYAN, BLACK, "double")
    cv.shadow(r1, c1, r2, c2)
    cv.text(r1 + 1, c1 + 4, "screen", LCYAN)
    cv.text(r1 + 1, c1 + 13, "title", LCYAN)
    cv.text(r1 + 1, c1 + 40, "what it shows", LCYAN)
    cv.hrule(r1 + 2, c1, c2, CYAN, BLACK, "dv")
    for i, (number, title, blurb, _) in enumerate(NUMBERED):
        r = r1 + 3 + i
        stripe = BLUE if i % 2 else BLACK
        cv.fill(r, c1 + 1, r, c2 - 1, " ", None, stripe)
        c = keycap(cv, r, c1 + 4, "%3d " % number, CYAN, BLACK, stripe)
        c = cv.text(r, c1 + 13, title, WHITE, stripe)
        for x in range(c + 1, c1 + 39):
            cv.put(r, x, MIDDOT, DGREY if stripe == BLACK else LBLUE, stripe)
        cv.text(r, c1 + 40, blurb, GREY if stripe == BLACK else LCYAN, stripe)
    cv.hrule(r2 - 2, c1, c2, CYAN, BLACK, "dv")
    c = keycap(cv, r2 - 1, c1 + 4, "  Q ", RED, WHITE)
    cv.text(r2 - 1, c1 + 13, "Quit", LRED)
    cv.text(r2 - 1, c1 + 40, "back to the board", RED)
    cv.center(r2 + 3, "Each screen is drawn just as the sysop made it.", GREY)
    cv.center(r2 + 4, "Press ENTER when you have seen it to come back here.", DGREY)
    return cv


ANSI_NAMES = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]


def screen_colours():
    """The 16 glyph colours on the 8 backgrounds, in SGR order, each cell
    holding its PC attribute byte and a shade ramp."""
    cv = Canvas()
    cv.title_bar(1, "THE 16 PC COLOURS ON THE 8 BACKGROUNDS", WHITE, BLUE)
    x0 = 14
    short = ["blk", "red", "grn", "yel", "blu", "mag", "cyn", "wht"]
    for half, (label, fg) in enumerate((("plain  ESC[30m-37m", GREY), ("bright  ESC[1;30m-37m", WHITE))):
        c1 = x0 + 32 * half
        cv.hrule(3, c1, c1 + 30, DGREY, BLACK, "single", ends=False)
        cv.put(3, c1, 0xDA, DGREY)
        cv.put(3, c1 + 30, 0xBF, DGREY)
        cv.center(3, " %s " % label, fg, BLACK, c1, c1 + 30)
    for k in range(16):
        fg = ANSI_TO_PC[k & 7] | (k & 8)
        c = x0 + 4 * k
        cv.text(4, c, (" %d" % (30 + (k & 7))), fg if fg != BLACK else DGREY)
        cv.text(5, c, " " + short[k & 7], fg if fg != BLACK else DGREY)
    for j in range(8):
        bg = ANSI_TO_PC[j]
        r = 6 + 2 * j
        cv.text(r, 2, "ESC[%dm" % (40 + j), GREY)
        cv.text(r + 1, 3, ANSI_NAMES[j], GREY)
        for k in range(16):
            fg = ANSI_TO_PC[k & 7] | (k & 8)
            c = x0 + 4 * k
            cv.text(r, c, " %02X " % (bg * 16 + fg), fg, bg)
            cv.text(r + 1, c, bytes([SHADE1, SHADE2, SHADE3, FULL]), fg, bg)
    c = cv.text(22, 2, "attribute byte = background x 16 + colour  ", GREY)
    c = cv.text(22, c, "\u2502 ", DGREY)
    c = cv.text(22, c, "ESC[5m ", GREY)
    c = cv.text(22, c, "blinks", LRED, BLACK, blink=True)
    cv.text(22, c, " (add 80 hex)", GREY)
    return cv


def screen_charset():
    """CP437 codes 32-255 in a grid, coloured by family."""
    cv = Canvas()
    cv.title_bar(1, "THE PC CHARACTER SET  \u00b7  CODE PAGE 437  \u00b7  CODES 32 TO 255",
                 WHITE, BLUE)
    x0, r0 = 10, 4
    width = 16 * 4 + 1
    cv.box(r0 - 1, x0 - 1, r0 + 16, x0 + width - 2, BLUE, BLACK, "single")
    for k in range(16):
        cv.text(r0, x0 + 4 * k + 1, "_%X" % k, LCYAN)
    cv.hrule(r0 + 1, x0 - 1, x0 + width - 2, BLUE, BLACK, "single")
    cv.text(r0, 2, "hex dec", CYAN)

    def family(code):
        if code < 0x80:
            return WHITE if chr(code).isalnum() else YELLOW
        if code < 0xB0:
            return LCYAN
        if code < 0xE0:
            return LGREEN
        return LMAGENTA

    for hi in range(2, 16):
        r = r0 + hi
        cv.text(r, 2, "%X_ %3d" % (hi, hi * 16), CYAN)
        for lo in range(16):
            code = hi * 16 + lo
            c = x0 + 4 * lo
            if lo:
                cv.put(r, c - 1, 0xB3, BLUE if lo % 4 else LBLUE)
            if code == 0x7F:
                cv.text(r, c, "DEL", DGREY)
                continue
            cv.put(r, c + 1, code, family(code))
    for lo in range(4, 16, 4):
        cv.put(r0 - 1, x0 + 4 * lo - 1, 0xC2, BLUE)
        cv.put(r0 + 1, x0 + 4 * lo - 1, 0xC5, BLUE)
        cv.put(r0 + 16, x0 + 4 * lo - 1, 0xC1, BLUE)
        cv.put(r0, x0 + 4 * lo - 1, 0xB3, BLUE)
    key = [(WHITE, "letters"), (YELLOW, "signs"), (LCYAN, "accented"),
           (LGREEN, "lines, blocks"), (LMAGENTA, "Greek, maths")]
    c = 4
    for fg, label in key:
        cv.put(21, c, FULL, fg)
        c = cv.text(21, c + 2, label, GREY) + 3
    cv.text(22, 4, "code = row + column: \u2588 is DB hex, 219 decimal.  DEL (7F) is not sent.", DGREY)
    return cv


def screen_about():
    """What the door does, how to draw for it, and the sysop's keys."""
    cv = Canvas()
    cv.title_bar(1, "ABOUT ZENTHARO", WHITE, BLUE)
    r1, c1, r2, c2 = 3, 2, 12, 38
    cv.box(r1, c1, r2, c2, LCYAN, BLACK, "single")
    cv.center(r1, " what it does ", WHITE, None, c1, c2)
    lines = [
        "ZENTHARO shows the sysop's ANSI",
        "screen files to callers, byte for",
        "byte, while the sysop sees the",
        "same screen on the local console.",
        "",
        "Screen 82 opens, MENU lists, and",
        "%s hold the art." % shipped_range(),
        "Rows 24-25 are the sysop's own.",
    ]
    for i, t in enumerate(lines):
        cv.text(r1 + 1 + i, c1 + 2, t, GREY)
    r1b, r2b = 14, 22
    cv.box(r1b, c1, r2b, c2, LGREEN, BLACK, "single")
    cv.center(r1b, " drawing a screen ", WHITE, None, c1, c2)
    tips = [
        ("CP437 bytes, colour by ESC[..m", GREY),
        ("79 columns: leave column 80", GREY),
        ("rows 1-22; row 23 is the prompt", GREY),
        ("lines end with CR LF", GREY),
        ("no SAUCE, no Ctrl-Z at the end", GREY),
        ("name: MENU, 82, or 1 to 80", GREY),
    ]
    for i, (t, fg) in enumerate(tips):
        cv.put(r1b + 1 + i, c1 + 2, SMALLSQ, GREEN)
        cv.text(r1b + 1 + i, c1 + 4, t, fg)

    r1, c1, r2, c2 = 3, 41, 22, 78
    cv.box(r1, c1, r2, c2, YELLOW, BLACK, "double")
    cv.center(r1, " sysop keys ", WHITE, None, c1, c2)
    keys = [
        (["F10"], "chat with caller"),
        (["F5"], "a local shell"),
        (["F9"], "blank local display"),
        (["F8"], "send caller back"),
        (["Home"], "help on the status"),
        (["Up", "Down"], "give/take 5 minutes"),
        (["Right", "Left"], "level up or down"),
        (["Alt-X"], "DOS (help bar)"),
        (["Alt-N"], "Next (help bar)"),
    ]
    r = r1 + 1
    for caps, what in keys:
        c = c1 + 2
        for cap in caps:
            c = keycap(cv, r, c, cap) + 1
        cv.text(r, c1 + 17, what, GREY)
        r += 2
    return cv


def screen_city():
    """Night city: a crescent moon, far blue blocks against the city's glow,
    near towers with lit windows, and their lights broken up in the river."""
    cv = Canvas()
    rng = random.Random(1)
    pix = Pixels(fill=BLACK, tag="sky")
    sky_pixel = dict(zip(range(1, 18), [BLACK] * 5 + [BLUE] * 6 + [MAGENTA] * 6))
    for y in range(pix.h):
        for x in range(pix.w):
            pix.set(x, y, sky_pixel.get(y // 2 + 1, BLACK))
    pix.disc(65, 6.5, 5.2, WHITE, "moon")
    for x, y in ((62, 5), (63, 5), (63, 4), (66, 8), (67, 8), (67, 4), (68, 6)):
        pix.set(x, y, GREY, "moon")

    # Far blocks: low, blue against the glow, close together.
    x = 0
    while x < COLS:
        w = rng.randint(3, 6)
        top = rng.randint(24, 30)
        pix.rect(x, top, x + w - 1, 35, BLUE, "far")
        if rng.random() < 0.3:
            pix.rect(x + w // 2, top - 2, x + w // 2, top - 1, BLUE, "far")
        x += w

    # Near towers: x, width, top pixel row, window style.
    near = [(0, 5, 22, "a"), (5, 7, 15, "b"), (14, 5, 23, "c"), (19, 6, 13, "a"), (25, 2, 27, "a"),
            (28, 7, 9, "tower"), (36, 5, 21, "c"), (42, 7, 15, "b"), (49, 3, 26, "a"), (53, 6, 19, "a"),
            (59, 8, 23, "b"), (67, 5, 17, "c"), (72, 7, 21, "a")]
    for x0, w, top, style in near:
        pix.rect(x0, top, x0 + w - 1, 35, BLACK, "near")
    # The tall tower's spire and mast, and the water tank on one roof.
    pix.rect(29, 7, 33, 8, BLACK, "near")
    pix.rect(30, 5, 32, 6, BLACK, "near")
    pix.rect(31, 1, 31, 4, DGREY, "mast")
    pix.rect(44, 10, 47, 12, BLACK, "tank")
    pix.rect(45, 9, 46, 9, BLACK, "tank")
    pix.rect(44, 13, 44, 14, BLACK, "tank")
    pix.rect(47, 13, 47, 14, BLACK, "tank")
    # The quay under them all.
    pix.rect(0, 36, 78, 36, DGREY, "quay")
    pix.rect(0, 37, 78, 43, BLUE, "water")
    pix.draw(cv)

    bands = {4: (SHADE1, BLUE, BLACK), 5: (SHADE2, BLUE, BLACK), 6: (SHADE3, BLUE, BLACK),
             9: (SHADE1, MAGENTA, BLUE), 10: (SHADE2, MAGENTA, BLUE), 11: (SHADE3, MAGENTA, BLUE),
             14: (SHADE1, RED, MAGENTA), 15: (SHADE2, RED, MAGENTA), 16: (SHADE2, RED, MAGENTA),
             17: (SHADE3, RED, MAGENTA)}
    sky_gradient(cv, pix, bands)
    stars(cv, pix, rng, (1, 3), 40)
    stars(cv, pix, rng, (7, 8), 8, colours=(GREY, LBLUE, WHITE))

    for r in range(1, ROWS + 1):
        for c in range(1, COLS + 1):
            if pix.cell_tag(r, c) == "far" and rng.random() < 0.16:
                cv.put(r, c, rng.choice([MIDDOT, ord(".")]), rng.choice([CYAN, BROWN, LBLUE]), BLUE)

    lit = {}
    for x0, w, top, style in near:
        top_row = top // 2 + 2
        for r in range(top_row, 18):
            for c in range(x0 + 2, x0 + w):
                if pix.cell_tag(r, c) != "near":
                    continue
                if style == "a" and (c - x0) % 2 == 0:
                    if rng.random() < 0.5:
                        fg = rng.choice([YELLOW, YELLOW, YELLOW, BROWN, WHITE, LCYAN])
                        cv.put(r, c, SMALLSQ, fg, BLACK)
                        lit[c] = fg
                    else:
                        cv.put(r, c, SMALLSQ, DGREY, BLACK)
                elif style == "b" and (r - top_row) % 2 == 0:
                    on = rng.random() < 0.55
                    fg = rng.choice([YELLOW, BROWN]) if on else DGREY
                    cv.put(r, c, 0xC4, fg, BLACK)
                    if on:
                        lit[c] = fg
                elif style == "c" and rng.random() < 0.35:
                    fg = rng.choice([WHITE, LCYAN, YELLOW])
                    cv.put(r, c, BULLET, fg, BLACK)
                    lit[c] = fg
                elif style == "tower" and c == x0 + 4:
                    if rng.random() < 0.7:
                        cv.put(r, c, SMALLSQ, YELLOW, BLACK)
                        lit[c] = YELLOW
                elif style == "tower" and c in (x0 + 2, x0 + 6) and r % 3 == 0:
                    cv.put(r, c, SMALLSQ, BROWN, BLACK)
    # The warning lamp on the mast: the one thing on this screen that blinks.
    cv.put(1, 32, BULLET, LRED, BLACK, blink=True)
    for c in range(3, COLS, 9):
        if cv.get(18, c)[0] == UPPER:
            cv.put(18, c, 0xF9, YELLOW, BLACK)

    # The river: lamps and windows come back as broken strokes, the moon as a white path.
    for r in range(19, ROWS + 1):
        depth = r - 18
        for c in range(1, COLS + 1):
            if c in lit and rng.random() < 0.55 - depth * 0.1:
                cv.put(r, c, rng.choice([0xC4, ord("-"), 0xCD]), lit[c] if depth < 3 else BROWN, BLUE)
            elif 62 <= c + rng.randint(-1, 1) <= 67 and rng.random() < 0.7 - depth * 0.12:
                cv.put(r, c, rng.choice([0xC4, 0xCD]), WHITE if depth < 2 else GREY, BLUE)
            elif rng.random() < 0.08:
                cv.put(r, c, rng.choice([ord("~"), 0xF7]), rng.choice([CYAN, LBLUE]), BLUE)
    return cv


def screen_lighthouse():
    """A lighthouse on a headland at night, its beam swept out over the sea."""
    cv = Canvas()
    rng = random.Random(2)
    pix = Pixels(fill=BLACK, tag="sky")
    horizon = 27
    for y in range(pix.h):
        for x in range(pix.w):
            if y > horizon:
                pix.set(x, y, BLUE, "sea")
            elif y >= 6:
                pix.set(x, y, BLUE)
    # The headland: a cliff top that falls away to the right.
    for x in range(0, 40):
        top = 23 if x < 27 else 23 + (x - 27) * 3 // 2 + (x % 3 == 0)
        top += [0, 1, 0, 0, 1, 1, 0, 0, 0, 1][x % 10] if x < 27 else 0
        for y in range(top, pix.h):
            pix.set(x, y, DGREY if y < top + 3 else BLACK, "rock")
        pix.set(x, top, GREEN, "grass")
    # The tower, tapering, in bands of white and red.
    for y in range(10, 24):
        half = 2.5 + (y - 10) / 13.0
        colour = WHITE if (y - 10) // 4 % 2 == 0 else RED
        for x in range(int(16.5 - half), int(16.5 + half)):
            pix.set(x, y, colour, "tower")
    pix.rect(16, 21, 17, 23, BROWN, "tower")
    pix.rect(12, 9, 21, 9, DGREY, "gallery")
    pix.rect(14, 5, 19, 8, YELLOW, "lamp")
    pix.rect(16, 5, 17, 8, WHITE, "lamp")
    pix.rect(14, 4, 19, 4, RED, "roof")
    pix.rect(15, 3, 18, 3, RED, "roof")
    pix.rect(16, 1, 17, 2, DGREY, "roof")
    # The keeper's cottage.
    pix.rect(23, 18, 31, 22, GREY, "house")
    for i in range(3):
        pix.rect(22 + i, 17 - i, 32 - i, 17 - i, RED, "roof")
    pix.rect(29, 13, 30, 15, DGREY, "chimney")
    # A ship far out, one light on.
    pix.rect(61, 26, 68, 27, BLACK, "ship")
    pix.rect(60, 25, 69, 25, BLACK, "ship")
    pix.rect(64, 22, 66, 24, BLACK, "ship")
    pix.rect(65, 20, 65, 21, BLACK, "ship")
    pix.draw(cv)

    bands = {2: (SHADE1, BLUE, BLACK), 3: (SHADE2, BLUE, BLACK), 4: (SHADE3, BLUE, BLACK),
             12: (SHADE1, CYAN, BLUE), 13: (SHADE2, CYAN, BLUE)}
    sky_gradient(cv, pix, bands)

    # The beam: dense by the lamp, thinning out with distance.
    lamp_x, lamp_y = 16.5, 6.5
    for r in range(1, 15):
        for c in range(1, COLS + 1):
            if pix.cell_tag(r, c) not in ("sky",):
                continue
            dx, dy = c - 0.5 - lamp_x, 2 * r - 1.5 - lamp_y
            low, high = 0.04 * dx - 1.3, 0.12 * dx + 1.3
            if dx > 3 and low <= dy <= high:
                edge = min(dy - low, high - dy)
                strength = 3 - (dx > 12) - (dx > 32) - (edge < 1.0)
                if strength > 0:
                    cv.put(r, c, [SHADE1, SHADE2, SHADE3][strength - 1], YELLOW, cv.get(r, c)[2])
    stars(cv, pix, rng, (1, 9), 60)
    for c, fg in ((63, YELLOW), (66, YELLOW), (68, LRED)):
        if cv.get(13, c)[0] in (UPPER, LOWER, 0x20):
            cv.put(13, c, BULLET, fg, BLACK)
    # The cottage's lit window and door, rough stone on the cliff.
    cv.put(10, 26, SMALLSQ, YELLOW, GREY)
    cv.put(10, 27, SMALLSQ, YELLOW, GREY)
    cv.put(11, 30, 0xDB, BROWN)
    for r in range(12, ROWS + 1):
        for c in range(1, 41):
            if pix.cell_tag(r, c) != "rock" or rng.random() > 0.3:
                continue
            ch = cv.get(r, c)[0]
            if ch == FULL:
                cv.put(r, c, SHADE3, DGREY, rng.choice([BLACK, GREY, BLACK]))
            elif ch == 0x20:
                cv.put(r, c, rng.choice([SHADE1, SHADE1, SHADE2]), DGREY, BLACK)
    # The sea: the lamp's light on it, surf at the rocks, waves further out.
    for r in range(15, ROWS + 1):
        for c in range(1, COLS + 1):
            if pix.cell_tag(r, c) != "sea":
                continue
            if pix.cell_tag(r, c - 1) in ("rock",) or pix.cell_tag(r, c - 2) in ("rock",):
                cv.put(r, c, rng.choice([SHADE1, SHADE2]), WHITE, BLUE)
            elif 40 < c < 79 and abs((c - 40) * 0.18 - (r - 14) * 1.2) < 1.8 and rng.random() < 0.5:
                cv.put(r, c, rng.choice([0xC4, 0xCD, ord("-")]), rng.choice([YELLOW, BROWN]), BLUE)
            elif rng.random() < 0.12:
                cv.put(r, c, rng.choice([ord("~"), 0xF7, ord("~")]), rng.choice([CYAN, LBLUE, CYAN, WHITE]), BLUE)
    return cv


def screen_dawn():
    """Dawn in the mountains: the sky burning up from blue to gold, the sun
    between snow peaks, pines on the near hills, all of it again in the lake."""
    cv = Canvas()
    rng = random.Random(8)
    pix = Pixels(fill=BLUE, tag="sky")
    sky_rows = [BLUE, BLUE, BLUE, MAGENTA, MAGENTA, MAGENTA, RED, RED, RED, RED, BROWN, BROWN, BROWN,
                BROWN, BROWN, BROWN, BROWN]
    for y in range(pix.h):
        for x in range(pix.w):
            pix.set(x, y, sky_rows[min(y // 2, len(sky_rows) - 1)])
    pix.disc(38.5, 26, 7.5, YELLOW, "sun")
    pix.disc(38.5, 22.5, 2.6, WHITE, "sun")
    shore = 33

    def ridge(x, peaks, base):
        y = base
        for px, py, slope in peaks:
            y = min(y, py + abs(x - px) * slope)
        return y

    far = [(10, 11, 1.1), (25, 15, 1.0), (56, 9, 1.1), (72, 14, 0.9)]
    lit = set()
    for x in range(pix.w):
        top = int(ridge(x, far, 30))
        peak = min(far, key=lambda p: p[1] + abs(x - p[0]) * p[2])
        for y in range(top, shore):
            pix.set(x, y, BLUE, "mtn")
            if (x - peak[0]) * (40 - peak[0]) > 0:
                lit.add((x, y))
        snow = peak[1] + 4 + (x * 5 % 3) - abs(x - peak[0]) * 0.3
        for y in range(top, min(shore, int(snow))):
            pix.set(x, y, WHITE, "snow")
    near = [(3, 29, 0.35), (24, 30, 0.3), (70, 29, 0.3)]
    for x in range(pix.w):
        top = int(ridge(x, near, 32))
        for y in range(top, shore):
            pix.set(x, y, GREEN, "hill")
    # Pines: a dark triangle on a stem along the shore.
    for _ in range(18):
        x = rng.randint(0, 78)
        if 30 < x < 50:
            continue
        h = rng.randint(2, 4)
        base = shore - 1
        for k in range(h):
            w = k // 2
            for dx in range(-w, w + 1):
                pix.set(x + dx, base - h + k, BLACK, "tree")
    # The lake gives it all back, dimmer.
    dim = {WHITE: GREY, YELLOW: BROWN, GREEN: GREEN, BLACK: BLACK, BLUE: BLUE, BROWN: BROWN, RED: RED,
           MAGENTA: MAGENTA, GREY: GREY}
    for y in range(shore, pix.h):
        for x in range(pix.w):
            mirrored = 2 * shore - 1 - y
            colour = BROWN if pix.tag[mirrored][x] == "sun" else dim[pix.col[mirrored][x]]
            pix.set(x, y, colour, "lake")
    pix.draw(cv)

    bands = {2: (SHADE1, MAGENTA, BLUE), 3: (SHADE2, MAGENTA, BLUE), 4: (SHADE3, MAGENTA, BLUE),
             5: (SHADE1, RED, MAGENTA), 6: (SHADE2, RED, MAGENTA), 7: (SHADE3, RED, MAGENTA),
             9: (SHADE1, BROWN, RED), 10: (SHADE2, BROWN, RED), 11: (SHADE3, BROWN, RED),
             13: (SHADE1, YELLOW, BROWN), 14: (SHADE1, YELLOW, BROWN), 15: (SHADE2, YELLOW, BROWN),
             16: (SHADE2, YELLOW, BROWN)}
    sky_gradient(cv, pix, bands)
    stars(cv, pix, rng, (1, 2), 12, colours=(WHITE, LCYAN))
    # A few birds against the glow.
    for r, c in ((8, 58), (8, 61), (8, 65), (12, 18), (12, 21)):
        if pix.cell_tag(r, c) == "sky":
            cv.put(r, c, "v", BLACK, cv.get(r, c)[2])
    # The faces that turn to the sun catch its light.
    for r in range(1, 17):
        for c in range(1, COLS + 1):
            if pix.cell_tag(r, c) == "mtn" and (c - 1, 2 * r - 1) in lit:
                cv.put(r, c, SHADE1, LBLUE if r < 14 else MAGENTA, BLUE)
    # Ripples, and the sun's road across the water.
    for r in range(17, ROWS + 1):
        for c in range(1, COLS + 1):
            ch, _, bg, _ = cv.get(r, c)
            if ch not in (0x20, UPPER, LOWER) or bg is None:
                continue
            if ch == 0x20 and bg == BROWN:
                cv.put(r, c, *rng.choice([(SHADE2, BROWN, BLUE), (SHADE1, YELLOW, BROWN), (SHADE3, BROWN, BLUE),
                                          (0xCD, YELLOW, BROWN)]))
                continue
            if abs(c - 39) < 2 + (r - 17) * 0.6 + rng.random() * 1.5 and rng.random() < 0.75:
                cv.put(r, c, rng.choice([0xCD, 0xC4, 0xC4]), YELLOW if bg != BROWN or r < 21 else WHITE, bg)
            elif ch == 0x20 and rng.random() < 0.14:
                cv.put(r, c, rng.choice([0xC4, ord("~")]), {BLUE: LBLUE, GREEN: LGREEN, BLACK: DGREY}.get(bg, GREY), bg)
    return cv


def gauge(canvas, r, c, width, value, colours=((0.0, GREEN), (0.7, YELLOW), (0.9, LRED))):
    """A row of lamps, lit up to the value; their colour says how full."""
    fg = [col for floor, col in colours if value >= floor][-1]
    for i in range(width):
        if i + 0.5 < value * width:
            canvas.put(r, c + i, SMALLSQ, fg, BLACK)
        else:
            canvas.put(r, c + i, MIDDOT, DGREY, BLACK)


def panel(canvas, r1, c1, r2, c2, title, colour):
    canvas.box(r1, c1, r2, c2, colour, BLACK, "single")
    canvas.put(r1, c1 + 1, 0xB4, colour)
    ink = BLACK if colour & 7 in (CYAN, GREEN, BROWN, GREY) else WHITE
    c = canvas.text(r1, c1 + 2, " %s " % title, ink, colour & 7)
    canvas.put(r1, c, 0xC3, colour)


STATION_PLAN = [
    "                4",
    "▓▓▓▓▓▓▒─┐       │       ┌─▒▓▓▓▓▓▓",
    "▓▓▓▓▓▓▒─┤   ╔═══╧═══╗   ├─▒▓▓▓▓▓▓",
    "▓▓▓▓▓▓▒─┴───╢  HUB  ╟───┴─▒▓▓▓▓▓▓",
    "            ╚═══╤═══╝",
    "          ┌─────┴─────┐",
    "          │ LAB   HAB │",
    "          └──┬──┬──┬──┘",
    "             1  2  3",
]
PORT_COLOURS = {"1": LGREEN, "2": LCYAN, "3": YELLOW, "4": GREY}


def screen_station():
    """The status board of an orbital station: power, air, docking, orbit."""
    cv = Canvas()
    cv.title_bar(1, "ORBITAL STATION HALCYON-4  \u00b7  STATUS BOARD", WHITE, CYAN)
    info = [("DAY ", "214"), ("  SHIP TIME ", "06:42"), ("  CREW ", "11 aboard"), ("  ORBIT ", "4117")]
    c = 2
    for label, value in info:
        c = cv.text(2, c, label, DGREY)
        c = cv.text(2, c, value, LCYAN)
    c = cv.text(2, 60, "ALL SYSTEMS ", DGREY)
    cv.text(2, c, "NOMINAL", LGREEN)

    panel(cv, 3, 1, 10, 39, "POWER", YELLOW)
    power = [("Reactor core", 0.78), ("Solar wing, port", 0.64), ("Solar wing, stbd", 0.61), ("Battery bank", 0.93)]
    for i, (name, value) in enumerate(power):
        cv.text(4 + i, 3, name, GREY)
        gauge(cv, 4 + i, 20, 13, value, ((0.0, LRED), (0.3, YELLOW), (0.5, LGREEN)))
        cv.text(4 + i, 34, "%3d%%" % round(value * 100), WHITE)
    c = cv.text(9, 3, "Load ", GREY)
    c = cv.text(9, c, "4.2 MW", WHITE)
    cv.text(9, c, " of 5.5 available", GREY)

    panel(cv, 3, 41, 10, 78, "LIFE SUPPORT", LGREEN)
    air = [("Oxygen", "20.9 %", "ok", LGREEN), ("Carbon dioxide", "0.32 %", "ok", LGREEN),
           ("Cabin pressure", "101.1 kPa", "ok", LGREEN), ("Temperature", "21.6 C", "ok", LGREEN),
           ("Water reserve", "812 L", "low", YELLOW), ("Scrubber 2", "offline", "svc", LRED)]
    for i, (name, value, state, fg) in enumerate(air):
        cv.text(4 + i, 43, name, GREY)
        cv.text(4 + i, 71 - len(value), value, WHITE)
        cv.put(4 + i, 72, SMALLSQ, fg)
        cv.text(4 + i, 74, state, fg)
    panel(cv, 11, 1, 21, 39, "STATION", LCYAN)
    for i, line in enumerate(STATION_PLAN):
        for j, ch in enumerate(cp(line)):
            if ch == 0x20:
                continue
            if ch in (SHADE2, SHADE3):
                fg = LBLUE if ch == SHADE3 else CYAN
            elif chr(ch) in PORT_COLOURS:
                fg = PORT_COLOURS[chr(ch)]
            elif chr(ch).isalpha():
                fg = WHITE
            else:
                fg = GREY
            cv.put(12 + i, 4 + j, ch, fg, BLACK)

    panel(cv, 11, 41, 17, 78, "DOCKING PORTS", LMAGENTA)
    cv.text(12, 43, "port  craft          state", DGREY)
    ports = [("1", "Tern", "DOCKED", LGREEN), ("2", "Quillon", "LOADING", LCYAN),
             ("3", "Dusk Heron", "INBOUND 00:42", YELLOW), ("4", "none", "FREE", GREY)]
    for i, (num, craft, state, fg) in enumerate(ports):
        cv.text(13 + i, 44, num, PORT_COLOURS[num])
        cv.text(13 + i, 49, craft, WHITE)
        cv.text(13 + i, 64, state, fg)

    panel(cv, 18, 41, 21, 78, "ORBIT", LBLUE)
    for r, items in ((19, [("altitude ", "412 km"), ("   period ", "92.7 min")]),
                     (20, [("next burn ", "T-03:17:40"), ("   dv ", "1.8 m/s")])):
        c = 43
        for label, value in items:
            c = cv.text(r, c, label, DGREY)
            c = cv.text(r, c, value, WHITE)

    # The alert strip: its mark is the one thing here that blinks.
    cv.fill(22, 1, 22, COLS, " ", None, RED)
    cv.put(22, 3, "!", YELLOW, RED, blink=True)
    cv.text(22, 5, "MICROMETEOROID WATCH IN SECTOR 7", WHITE, RED)
    cv.text(22, 40, "\u00b7  shutters ready  \u00b7  crew to inner ring", YELLOW, RED)
    return cv


# --------------------------------------------------------------------------
# A small move generator, only to prove the chess problem sound: no castling
# and no pawn on its starting rank, so no double step and no en passant.

KNIGHT = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
KING = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]
SLIDES = {"r": KING[:4], "b": KING[4:], "q": KING}


def square(name):
    return "abcdefgh".index(name[0]) + 8 * (int(name[1]) - 1)


def square_name(sq):
    return "abcdefgh"[sq % 8] + str(sq // 8 + 1)


def attacked(board, sq, by_white):
    f, r = sq % 8, sq // 8

    def piece_at(df, dr):
        nf, nr = f + df, r + dr
        if 0 <= nf < 8 and 0 <= nr < 8:
            return board.get(nr * 8 + nf)
        return None

    def mine(p, kind):
        return p is not None and p.lower() == kind and p.isupper() == by_white

    if any(mine(piece_at(df, dr), "n") for df, dr in KNIGHT):
        return True
    if any(mine(piece_at(df, dr), "k") for df, dr in KING):
        return True
    pawn_dr = -1 if by_white else 1
    if mine(piece_at(-1, pawn_dr), "p") or mine(piece_at(1, pawn_dr), "p"):
        return True
    for kind, steps in (("r", SLIDES["r"]), ("b", SLIDES["b"])):
        for df, dr in steps:
            nf, nr = f + df, r + dr
            while 0 <= nf < 8 and 0 <= nr < 8:
                p = board.get(nr * 8 + nf)
                if p is not None:
                    if p.isupper() == by_white and p.lower() in (kind, "q"):
                        return True
                    break
                nf, nr = nf + df, nr + dr
    return False


def in_check(board, white):
    king = next(sq for sq, p in board.items() if p == ("K" if white else "k"))
    return attacked(board, king, not white)


def legal_moves(board, white):
    out = []
    for sq, p in list(board.items()):
        if p.isupper() != white:
            continue
        f, r = sq % 8, sq // 8
        kind = p.lower()
        targets = []
        if kind == "p":
            dr = 1 if white else -1
            last = 7 if white else 0
            ahead = (r + dr) * 8 + f
            if 0 <= r + dr < 8 and ahead not in board:
                targets.append(ahead)
            for df in (-1, 1):
                if 0 <= f + df < 8 and 0 <= r + dr < 8:
                    t = (r + dr) * 8 + f + df
                    if t in board and board[t].isupper() != white:
                        targets.append(t)
            promos = ["q", "r", "b", "n"] if r + dr == last else [None]
        else:
            promos = [None]
            if kind in ("n", "k"):
                for df, dr in (KNIGHT if kind == "n" else KING):
                    if 0 <= f + df < 8 and 0 <= r + dr < 8:
                        targets.append((r + dr) * 8 + f + df)
            else:
                for df, dr in SLIDES[kind]:
                    nf, nr = f + df, r + dr
                    while 0 <= nf < 8 and 0 <= nr < 8:
                        targets.append(nr * 8 + nf)
                        if nr * 8 + nf in board:
                            break
                        nf, nr = nf + df, nr + dr
        for t in targets:
            if t in board and board[t].isupper() == white:
                continue
            for promo in promos:
                after = dict(board)
                del after[sq]
                after[t] = (promo.upper() if white else promo) if promo else p
                if not in_check(after, white):
                    out.append(((sq, t, promo), after))
    return out


def is_mate(board, white):
    return in_check(board, white) and not legal_moves(board, white)


def mate_in_two_keys(board):
    """White's first moves that mate in two against every defence."""
    keys = []
    for move, after in legal_moves(board, True):
        replies = legal_moves(after, False)
        if not replies:
            continue  # mate at once, or stalemate: neither is a two-mover
        if all(any(is_mate(final, False) for _, final in legal_moves(reply, True)) for _, reply in replies):
            keys.append(move)
    return keys


def move_text(board, move):
    sq, t, promo = move
    piece = board[sq].upper()
    text = ("" if piece == "P" else piece) + square_name(sq) + ("x" if t in board else "-") + square_name(t)
    return text + ("=" + promo.upper() if promo else "")


def parse_position(white, black):
    board = {}
    for side, text in ((str.upper, white), (str.lower, black)):
        for item in text.split():
            kind, sq = (item[0], item[1:]) if item[0] in "KQRBN" else ("P", item)
            board[square(sq)] = side(kind)
    return board


# White to play and mate in two. The generator proves it sound each run.
CHESS_WHITE = "Kc7 Qd1 Nd4"
CHESS_BLACK = "Ka6 Nc6"
CHESS_KEY = "Qd1-b3"
PIECE_NAMES = {"K": "king", "Q": "queen", "R": "rook", "B": "bishop", "N": "knight", "P": "pawn"}


def screen_chess():
    """A two-move chess problem on a board of brown and green squares."""
    cv = Canvas()
    board = parse_position(CHESS_WHITE, CHESS_BLACK)
    cv.title_bar(1, "CHESS PROBLEM  \u00b7  WHITE TO PLAY AND MATE IN TWO", WHITE, GREEN)
    x0, y0, sw = 5, 4, 5
    cv.box(y0 - 1, x0 - 1, y0 + 16, x0 + 8 * sw, BROWN, BLACK, "double")
    for rank in range(8):
        r = y0 + 2 * (7 - rank)
        cv.put(r + 1, x0 - 3, str(rank + 1), BROWN)
        for file in range(8):
            c = x0 + sw * file
            bg = BROWN if (rank + file) % 2 == 1 else GREEN
            cv.fill(r, c, r + 1, c + sw - 1, " ", None, bg)
            piece = board.get(rank * 8 + file)
            if piece:
                # A token with the piece's letter on a base: grey for White, black for Black.
                body, ink = (GREY, BLACK) if piece.isupper() else (BLACK, WHITE)
                cv.put(r, c + 1, RIGHT, body, bg)
                cv.put(r, c + 2, piece.upper(), ink, body)
                cv.put(r, c + 3, LEFT, body, bg)
                for k in range(1, 4):
                    cv.put(r + 1, c + k, UPPER, body, bg)
    for file in range(8):
        cv.put(y0 + 17, x0 + sw * file + 2, "abcdefgh"[file], BROWN)

    c1 = 48
    cv.text(4, c1, "Problem No. 4", YELLOW)
    cv.text(5, c1, "White to play and mate in two.", WHITE)

    def side(r, label, text, fg):
        pieces = text.split()
        cv.text(r, c1, "%s (%d)" % (label, len(pieces)), fg)
        line = ", ".join(p if p[0] in "KQRBN" else "P" + p for p in pieces)
        cv.text(r + 1, c1 + 2, line, GREY)

    side(7, "White", CHESS_WHITE, WHITE)
    side(10, "Black", CHESS_BLACK, LBLUE)
    notes = ["Each defence of Black's is met",
             "by a mate, and only one first",
             "move will do. It gives no check",
             "and takes nothing."]
    for i, t in enumerate(notes):
        cv.text(13 + i, c1, t, GREY)
    cv.text(18, c1, "K Q R B N P: king, queen, rook,", DGREY)
    cv.text(19, c1, "bishop, knight, pawn. White", DGREY)
    cv.text(20, c1, "plays up the board.", DGREY)
    c = cv.text(22, c1, "The key, backwards: ", DGREY)
    cv.text(22, c, CHESS_KEY[::-1], GREY)
    return cv


# --------------------------------------------------------------------------
# Driver

HERE = os.path.dirname(os.path.abspath(__file__))
SCREENS_DIR = os.path.join(os.path.dirname(HERE), "screens")

# The numbered screens: number, title on the menu, a few words after it, maker.
NUMBERED = [
    (1, "Night City", "the skyline after midnight", screen_city),
    (2, "The Lighthouse", "a lamp over a dark sea", screen_lighthouse),
    (3, "Station Status", "an orbital outpost's board", screen_station),
    (4, "Chess Problem", "White to play, mate in two", screen_chess),
    (5, "Colour Chart", "16 colours on 8 backgrounds", screen_colours),
    (6, "Character Chart", "CP437 codes 32 to 255", screen_charset),
    (7, "About This Door", "and the sysop's keys", screen_about),
    (8, "Mountain Dawn", "sunrise over a still lake", screen_dawn),
]
FIXED_SCREENS = [("82", screen_welcome), ("MENU", screen_menu)]
# How the screens' own texts name the numbered ones: the door takes 1 to 80,
# but a caller can pick only what ships.
SCREEN_RANGE = re.compile(r"screens (\d+) to (\d+)", re.IGNORECASE)


def shipped_range():
    numbers = [n for n, _, _, make in NUMBERED if make is not None]
    return "screens %d to %d" % (min(numbers), max(numbers))


def build_all():
    out = {}
    for name, make in FIXED_SCREENS:
        out[name] = make()
    for number, title, blurb, make in NUMBERED:
        if make is not None:
            out[str(number)] = make()
    return out


def check_set(grids, faulty=()):
    """Faults of the set as a whole: the names, the menu against the files,
    what the screens' texts offer against the files, and the chess problem
    against the rules of chess."""
    problems = []
    wanted = {"82", "MENU"} | {str(n) for n, _, _, _ in NUMBERED}
    for name in sorted(set(grids) - wanted):
        if not (name.isdigit() and 1 <= int(name) <= 80 and str(int(name)) == name):
            problems.append("%s is not a screen name the door looks for" % name)
    for name in sorted(wanted - set(grids) - set(faulty)):
        problems.append("%s is missing" % name)
    if "MENU" in grids:
        menu = grid_text(grids["MENU"], ROWS)
        if any(line.strip() for line in grid_text(grids["MENU"])[ROWS:]):
            problems.append("MENU writes on the prompt row")
        numbered = sorted(int(n) for n in grids if n.isdigit() and int(n) <= 80)
        for number in numbered:
            entry = next((e for e in NUMBERED if e[0] == number), None)
            title = entry[1] if entry else None
            if not title or not any(("%d" % number) in line.split(title)[0][-12:] and title in line
                                    for line in menu):
                problems.append("MENU does not list screen %d with its title" % number)
    present = sorted(int(n) for n in grids if n.isdigit() and 1 <= int(n) <= 80)
    for name in sorted(grids):
        for line in grid_text(grids[name]):
            for said in SCREEN_RANGE.finditer(line):
                first, last = int(said.group(1)), int(said.group(2))
                if list(range(first, last + 1)) != present:
                    problems.append("%s offers %s, but the numbered screens are %s"
                                    % (name, said.group(0), ", ".join(map(str, present)) or "none"))
    board = parse_position(CHESS_WHITE, CHESS_BLACK)
    keys = [move_text(board, k) for k in mate_in_two_keys(board)]
    if keys != [CHESS_KEY]:
        problems.append("the chess problem's keys are %s, not %s alone" % (keys, CHESS_KEY))
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="only check the files in screens/")
    ap.add_argument("--show", metavar="NAME", help="print one screen's text rows")
    ap.add_argument("--png", metavar="DIR", help="also draw every screen to DIR/NAME.png")
    ap.add_argument("--dir", default=SCREENS_DIR, help="where the screen files are (screens/)")
    args = ap.parse_args()

    canvases = {} if args.check else build_all()
    if canvases:
        os.makedirs(args.dir, exist_ok=True)
        for name, canvas in canvases.items():
            with open(os.path.join(args.dir, name), "wb") as f:
                f.write(encode(canvas))

    faulty = []
    grids = {}
    for name in sorted(os.listdir(args.dir), key=lambda n: (not n.isdigit(), int(n) if n.isdigit() else 0, n)):
        with open(os.path.join(args.dir, name), "rb") as f:
            data = f.read()
        try:
            grids[name] = check_file(name, data, canvases.get(name))
            print("ok    %-4s %6d bytes" % (name, len(data)))
        except Fault as e:
            faulty.append(name)
            print("FAIL  %-4s %s" % (name, e))
    problems = check_set(grids, faulty)
    for problem in problems:
        print("FAIL  %s" % problem)
    if not problems:
        print("ok    the set: names, menu entries, screens offered, chess problem")
    passed = len(grids) + (not problems)
    failed = len(faulty) + len(problems)
    if args.show:
        for i, line in enumerate(grid_text(grids[args.show]), 1):
            print("%2d|%s" % (i, line))
    if args.png:
        font = load_psf()
        if font is None:
            print("no PSF console font found: no pictures drawn")
        else:
            os.makedirs(args.png, exist_ok=True)
            for name, grid in grids.items():
                write_png(os.path.join(args.png, name + ".png"), grid, font)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
