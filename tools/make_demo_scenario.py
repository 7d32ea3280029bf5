#!/usr/bin/env python3
"""Writes the bundled demo scenario (scenario/demo).

Every text file is CP437 with CR LF line ends. Run from anywhere:

    python3 tools/make_demo_scenario.py

and then check the result with `wayfarer-scenario check scenario/demo`.
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO = os.path.join(ROOT, "scenario", "demo")

ESC = "\x1b"


# --------------------------------------------------------------------------
# Writing files


def write_bytes(base, name, data):
    path = os.path.join(base, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def write_lines(base, name, lines):
    """Each line in CP437 followed by CR LF."""
    text = "".join(str(line) + "\r\n" for line in lines)
    write_bytes(base, name, text.encode("cp437"))


PAGE_LINES = 20


def paged(block):
    """A text of pages split by "<PAGE>" lines; every page but the last is
    padded with empty lines to a full page."""
    pages = [text_block(p) for p in block.split("\n<PAGE>\n")]
    out = []
    for i, page in enumerate(pages):
        if len(page) > PAGE_LINES:
            raise ValueError("page %d has %d lines: %r" % (i + 1, len(page), page[0]))
        out += page
        if i + 1 < len(pages):
            out += [""] * (PAGE_LINES - len(page))
    return out


def text_block(block):
    """A triple-quoted block as lines: the first and last newline dropped."""
    lines = block.split("\n")
    if lines and lines[0] == "":
        lines = lines[1:]
    if lines and lines[-1] == "":
        lines = lines[:-1]
    return [line.rstrip() for line in lines]


# --------------------------------------------------------------------------
# Rule tables


def alignment_lines(rows):
    out = []
    for name, value in rows:
        out += [name, value]
    return out


def armor_lines(rows):
    out = []
    for code, name, armor_class, price in rows:
        out += [code, name, armor_class, price]
    return out


def weapon_lines(rows):
    out = []
    for code, name, damage, dice, price, letter, number in rows:
        out += [code, name, damage, dice, price, letter, number]
    return out


def ailment_lines(rows):
    out = []
    for code, name, number, remedy, per_move, cost in rows:
        out += [code, name, number, remedy, per_move, cost]
    return out


def experience_lines(rows):
    out = []
    for threshold, title in rows:
        out += [threshold, title]
    return out


def fighter_lines(to_hit):
    """to_hit(rank, armor_class); the file's first line is armour class 20."""
    out = []
    for armor_class in range(20, 0, -1):
        out.append(" ".join(str(to_hit(rank, armor_class)) for rank in range(1, 13)))
    return out


def demo_to_hit(rank, armor_class):
    # A rank-1 attacker must roll above 8 against armour class 1 and above 18
    # against class 20; every rank of the attacker takes one point away.
    value = 8 + round((armor_class - 1) * 10 / 19) - (rank - 1)
    return max(2, min(19, value))


DEMO_ALIGNMENTS = [
    ("Hearthsworn", 2),
    ("Bellkeeper", 1),
    ("Wanderer", 0),
    ("Mistbound", -1),
    ("Hollow", -2),
]

DEMO_ARMOR = [
    (0, "Homespun Clothes", 1, 0),
    (10, "Padded Jerkin", 2, 60),
    (20, "Boiled Leather", 3, 150),
    (30, "Studded Leather", 4, 300),
    (40, "Ring Mail", 5, 550),
    (50, "Scale Coat", 6, 900),
    (60, "Chain Hauberk", 7, 1400),
    (70, "Banded Mail", 8, 2100),
    (80, "Half Plate", 9, 3200),
    (90, "Bellwarden's Plate", 10, 4800),
    (220, "Mistwoven Mantle", 14, 9000),
]

# code, name, base damage, hit dice, price, kind (Blunt, Piercing,
# Slashing), weight in pounds
DEMO_WEAPONS = [
    (0, "Bare Fists", 1, 1, 0, "B", 0),
    (10, "Hazel Cudgel", 1, 2, 30, "B", 3),
    (20, "Skinning Knife", 2, 2, 75, "P", 1),
    (30, "Hand Axe", 2, 3, 160, "S", 4),
    (40, "Boar Spear", 3, 3, 300, "P", 6),
    (50, "Shortsword", 4, 3, 480, "S", 3),
    (60, "Footman's Mace", 4, 4, 700, "B", 5),
    (70, "Longsword", 5, 4, 1050, "S", 4),
    (80, "Bellwarden Glaive", 6, 5, 1600, "S", 7),
    (90, "Greatsword", 7, 6, 2500, "S", 8),
    (250, "Tolling Hammer", 10, 7, 6000, "B", 9),
]

# code (1 poison, 2 sickness, 3 curse), name, severity, remedy, damage per
# move, cure cost
DEMO_AILMENTS = [
    (1, "Adder Venom", 1, "Snakeroot Tonic", "0.25", 40),
    (1, "Nightcap Toxin", 2, "Charcoal Draught", "0.5", 90),
    (2, "Marsh Fever", 1, "Willowbark Tea", "0.75", 120),
    (2, "Grey Cough", 2, "Honeyed Elixir", "1.0", 200),
    (3, "Mistblight", 2, "Bell-Blessed Water", "1.5", 400),
    (3, "Drowned Man's Hex", 3, "Salt Ward", "2.25", 650),
]

DEMO_EXPERIENCE = [
    (100, "Mudlark"),
    (250, "Hedge Walker"),
    (500, "Drover"),
    (900, "Waymarker"),
    (1500, "Fen Runner"),
    (2400, "Ridge Scout"),
    (3600, "Lantern Bearer"),
    (5200, "Ringer's Hand"),
    (7500, "Stonecrossed"),
    (10500, "Mist Breaker"),
    (14500, "Warden of the Ford"),
    (19500, "Tidecaller"),
    (26000, "Crag Sentinel"),
    (34000, "Knight of the Lamp"),
    (44000, "Bellwarden"),
    (57000, "High Bellwarden"),
    (73000, "Keeper of Echoes"),
    (93000, "Rimwalker"),
    (118000, "Voice of Maudrin"),
    (150000, "Lord of the Ringing Vale"),
]


# --------------------------------------------------------------------------
# Terrain

# Legend: X Rim Crags, O Grey Deep (no transport enters either, so the map
# edge is never reached), m mountains, h hills, . moor, f pinewood, ~ water,
# s fen, d dunes, = road, B bridge, T town, D dungeon, R ruins, W the walls
# of the drowned belfry, G the great bell Maudrin inside it.
DEMO_MAP = [
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXOOOOOOOOOOOOOO",
    "XmmmmmmmmmmXXXmmmmmmmmmmXXmmmmmmmmmmmmmXXmmmmmmmmmmmmmXmmmmmmmmmmmdd~~~~~~~~~OO",
    "XmmmmmmmmmmmmmmmmmmXmmmmmmmmm....mmmmmmmmXmmmmmmmmmhhmmmmmmmmmmmdd~~~~~~~~~~~OO",
    "X.mmmmmmmmmmmmmmmhhmmmmmmmmm......mmmmmmmmmmmmmXmmmmmmmmmmmmmm.dd~~~~~~~~~~~~OO",
    "X...mmmmmmmmmmmmmmhmmmmmmmmmmm..mmmhhmmmmmmmmmmmmmmmmmmmmmhhhhhdd~~~~~~~~~~~~OO",
    "X..hhhhhmmmmmmmmmmmmmmhhmmmmmmmmmmmmhmmmmmmmmm~mmmmmhhhhhhhh..dd~~~~~~~~~~~~~OO",
    "XffffhhhhhhhhmmmmmmmmmmmmmmmmDmmmmmmmmmmmmmmhh~hhhhhhhhh......dd~~~~~~~~~~~~~OO",
    "Xffffffffhhhhhhhhhhhhhhhhh...=...hhhhhhhhhhh.~~..hhhhh.ff......dd~~~~~~~~~~~~OO",
    "Xffffffffffff.hhhhhhhh.......=.....hhhhh....~~~~~~.........hh...dd~~~~~~~~~~~OO",
    "Xfffffffffffffff.....ff......=...ffff.....~~~~WWWWWW~.......hff..dd~~~~~~~~~~OO",
    "Xfffffffffffffffff....f......=..ffffff...~~~~.RRRRGW~~~.......f..dd~~~~~~~~~~OO",
    "Xffffffffffffffff.===========T...fff.....~~~~.WWWWWW~~~~..........dd~~~~~~~~~OO",
    "Xffffffffffffffffff..........=............~~~~~~~~~~~~~~~.........dd~~~~~~~~~OO",
    "Xfffff...fffffffff.....hh....=.............~~~~~~~~R~~~.~~.........dd~~~~~~~~OO",
    "Xffff.....fffffff.f..........=...............~~~~~~~~....~~.........dd~~~~~~~OO",
    "Xfffff...fffffff...f.........=============================B========T.dd~~~~~~OO",
    "Xffffffffffffff........sssssssss.......ff.................~~.........dd~~~~~~OO",
    "Xfffffffffffff......ssssssssssssssss.........fffff.........~~~.......dd~~~~~~OO",
    "XffffffffffR.......sssssss~~sssssssssss....fffffffff.........~~~~~~~~~~~~~~~~OO",
    "Xfffffffff........ssssssssssssss~~sssfsss...fffffff..................dd~~~~~~OO",
    "Xfffffff............sssssssss~ssssssssss...hh.fff..ff..........R....dd~~~~~~~OO",
    "Xfffff.................sssssssssssss...............................dd~~~~~~~~OO",
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXOOOOOOOOOOOOOO",
]

# name, map character, display character (CP437 code), colour attribute
# (foreground + 8 when bright + 16 x background)
DEMO_TERRAIN = [
    ("Moorland", ".", 0xB0, 2),  # light shade, green
    ("Pinewood", "f", 0xE7, 10),  # tau, bright green
    ("Hills", "h", 0xEF, 6),  # cap, brown
    ("Mountains", "m", ord("^"), 15),  # caret, bright white
    ("Rim Crags", "X", 0xB2, 7),  # dark shade, white
    ("Loch and River", "~", 0xF7, 27),  # almost-equal, bright cyan on blue
    ("The Grey Deep", "O", 0xB0, 24),  # light shade, dark grey on blue
    ("Fenmire", "s", 0xF7, 3),  # almost-equal, cyan
    ("Dunes", "d", 0xB0, 14),  # light shade, yellow
    ("Old Road", "=", 0xB1, 6),  # medium shade, brown
    ("Bridge", "B", 0xCD, 22),  # double bar, brown on blue
    ("Town", "T", 0xF0, 79),  # triple bar, bright white on red
    ("Barrow Mouth", "D", 0xE9, 12),  # theta, bright red
    ("Ruins", "R", 0xCE, 13),  # double cross, bright magenta
    ("Belfry Walls", "W", 0xDB, 7),  # full block, white
    ("Maudrin", "G", 0xE8, 14),  # phi, yellow: the great bell
]

# code, name, map characters it may enter, price
DEMO_TRANSPORTS = [
    ("0", "On Foot", ".f=BdTDRG", 0),
    ("B", "Fisher's Coracle", "~", 600),
    ("K", "Climbing Kit", "hm", 900),
    ("S", "Fen Stilts", "s", 250),
]

DEMO_START = (30, 13)  # the road just south of Tollhaven

# Mask codes placed now; every other cell is "." (nothing).
DEMO_MASK_CODES = [
    (30, 12, "!"),  # town 1, Tollhaven
    (68, 16, '"'),  # town 2, Saltreach
    (30, 7, "1"),  # dungeon 1, the Bellwardens' Barrow
    (8, 15, "A"),  # relic A, the Dawn Tongue, in a Thornwood clearing
    (31, 4, "C"),  # relic C, the Ember Tongue, in the high vale of Caldhollow
    # Relic B lies in ruin 3; relic D in the Barrow (dungeon 1).
    (12, 19, "N"),  # ruin 1, Orrow's hermitage in the Thornwood: text only
    (64, 21, "O"),  # ruin 2, the wardens' toll-house: text only
    (52, 14, "P"),  # ruin 3, the drowned roofs of Carrowen: relic B
    # The drowned belfry on its isle in Loch Carrow, entered from the landing
    # at (46,11): the door (ruin 4, guarded by relic A), then the guardians
    # of relics B, C and D one behind the other, then Maudrin, the end.
    (47, 11, "Q"),
    (48, 11, "b"),
    (49, 11, "c"),
    (50, 11, "d"),
    (51, 11, ":"),
]


def mask_lines(map_lines, codes):
    grid = [["."] * len(line) for line in map_lines]
    for x, y, code in codes:
        grid[y - 1][x - 1] = code
    return ["".join(row) for row in grid]


def terrain_lines(rows):
    out = []
    for name, char, display, color in rows:
        out += [name, char, display, color]
    return out


def transport_lines(rows):
    out = []
    for code, name, chars, price in rows:
        out += [code, name, chars, price]
    return out


# --------------------------------------------------------------------------
# ANSI screens

# PC colour number -> ANSI colour digit
ANSI_COLOR = [0, 4, 2, 6, 1, 5, 3, 7]

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, WHITE = range(8)


class Canvas:
    """79 x 20 cells of (character, foreground, bright, background)."""

    def __init__(self, width=79, height=20):
        self.width = width
        self.height = height
        self.cells = [[(" ", WHITE, False, BLACK)] * width for _ in range(height)]

    def put(self, x, y, text, fg=WHITE, bright=False, bg=BLACK):
        for i, ch in enumerate(text):
            cx = x + i
            if 1 <= cx <= self.width and 1 <= y <= self.height:
                self.cells[y - 1][cx - 1] = (ch, fg, bright, bg)

    def fill(self, x1, y, x2, ch=" ", fg=WHITE, bright=False, bg=BLACK):
        self.put(x1, y, ch * (x2 - x1 + 1), fg, bright, bg)

    def center(self, y, text, fg=WHITE, bright=False, bg=BLACK):
        self.put((self.width - len(text)) // 2 + 1, y, text, fg, bright, bg)

    def get(self, x, y):
        return self.cells[y - 1][x - 1]

    def to_ansi(self):
        out = [ESC + "[2J", ESC + "[1;1H", ESC + "[0m"]
        current = (WHITE, False, BLACK)
        for row in self.cells:
            last = len(row)
            while last > 0 and row[last - 1][0] == " " and row[last - 1][3] == BLACK:
                last -= 1
            for ch, fg, bright, bg in row[:last]:
                style = (fg, bright, bg)
                if ch == " " and bg == current[2]:
                    style = current  # a blank needs only the background
                if style != current:
                    out.append("%s[0;%s3%d;4%dm" % (ESC, "1;" if bright else "", ANSI_COLOR[fg],
                                                    ANSI_COLOR[bg]))
                    current = style
                out.append(ch)
            if current[2] != BLACK:
                out.append(ESC + "[0m")
                current = (WHITE, False, BLACK)
            out.append("\r\n")
        out.append(ESC + "[0m")
        return "".join(out).encode("cp437")


FONT = {
    "E": ["██████", "██    ", "█████ ", "██    ", "██████"],
    "S": [" █████", "██    ", " ████ ", "    ██", "█████ "],
    "K": ["██  ██", "██ ██ ", "████  ", "██ ██ ", "██  ██"],
    "A": [" ████ ", "██  ██", "██████", "██  ██", "██  ██"],
    "R": ["█████ ", "██  ██", "█████ ", "██ ██ ", "██  ██"],
    "T": ["██████", "  ██  ", "  ██  ", "  ██  ", "  ██  "],
    "H": ["██  ██", "██  ██", "██████", "██  ██", "██  ██"],
}


def draw_logo(canvas, word, top, shades):
    width = len(word) * 8 - 2
    left = (canvas.width - width) // 2 + 1
    solid = set()
    for i, letter in enumerate(word):
        for r, line in enumerate(FONT[letter]):
            for c, ch in enumerate(line):
                if ch != " ":
                    solid.add((left + i * 8 + c, top + r))
    # drop shadow first, one cell down and right
    for x, y in solid:
        if (x + 1, y + 1) not in solid:
            canvas.put(x + 1, y + 1, "░", WHITE, False)
    for x, y in solid:
        fg, bright = shades[y - top]
        canvas.put(x, y, "█", fg, bright)


def draw_frame(canvas, fg, bright):
    w, h = canvas.width, canvas.height
    canvas.put(1, 1, "╔" + "═" * (w - 2) + "╗", fg, bright)
    for y in range(2, h):
        canvas.put(1, y, "║", fg, bright)
        canvas.put(w, y, "║", fg, bright)
    canvas.put(1, h, "╚" + "═" * (w - 2) + "╝", fg, bright)


def mountain_height(x):
    """Silhouette height in half rows (0 to 8) at column x."""
    peaks = [(4, 5), (13, 8), (22, 6), (30, 3), (48, 4), (56, 8), (65, 6), (74, 7)]
    return max(0, max(h - abs(x - px) for px, h in peaks))


def welcome_screen():
    c = Canvas()
    draw_frame(c, BLUE, True)
    c.center(2, "·  the Wayfarer engine presents  ·", CYAN, False)
    draw_logo(c, "ESKARTH", 3, [(WHITE, True), (CYAN, True), (CYAN, False), (BLUE, True),
                                (BLUE, False)])
    c.center(9, " T H E   S I L E N T   B E L L S ", BROWN, True)
    c.put(3, 9, "─" * 18, BROWN, False)
    c.put(59, 9, "─" * 18, BROWN, False)

    # dark blue mountains on rows 10 to 13 (eight half rows), snow on the
    # high peaks
    for x in range(2, c.width):
        h = mountain_height(x)
        for i in range(h // 2):
            c.put(x, 13 - i, "█", BLUE, False)
        if h % 2:
            c.put(x, 13 - h // 2, "▄", BLUE, False)
        if h >= 7:
            top = 13 - (h - 1) // 2
            c.put(x, top, "▄" if h % 2 else "█", WHITE, True)

    # stars where the sky is clear
    for x, y in [(5, 10), (12, 11), (23, 10), (34, 11), (45, 10), (58, 11), (69, 10), (76, 11),
                 (30, 10), (48, 11)]:
        if c.get(x, y)[0] == " ":
            c.put(x, y, "·", WHITE, True)

    # the Greymist along the foot of the hills
    for x in range(2, c.width):
        shade = "░▒░░▒▓▒░"[x % 8]
        c.put(x, 14, shade, WHITE, False)

    # Loch Carrow
    for y in range(15, 19):
        for x in range(2, c.width):
            ch = "≈" if (x * 3 + y * 5) % 7 == 0 else " "
            c.put(x, y, ch, CYAN, True, BLUE)

    # the drowned belfry standing in the loch, the tongueless bell in its arch
    bx = 39
    c.put(bx, 10, "▄", RED, False)
    c.put(bx - 1, 11, "▄█▄", RED, False)
    c.put(bx - 2, 12, "▐▀", BROWN, False)
    c.put(bx, 12, "▄", BROWN, True)
    c.put(bx + 1, 12, "▀▌", BROWN, False)
    c.put(bx - 2, 13, "▐", BROWN, False)
    c.put(bx - 1, 13, "▄█▄", BROWN, True)
    c.put(bx + 2, 13, "▌", BROWN, False)
    c.put(bx - 2, 14, "▐███▌", BROWN, False)
    c.put(bx - 2, 15, "▐███▌", BROWN, False, BLUE)
    c.put(bx - 2, 16, "░▒▓▒░", BROWN, False, BLUE)  # its reflection
    c.put(bx - 1, 17, "░▒░", BROWN, False, BLUE)

    c.center(19, "A world by Oriel Vantasse", WHITE, True)
    return c.to_ansi()


def small_bell(canvas, x, y):
    canvas.put(x + 3, y, "▄▄", BROWN, False)
    canvas.put(x + 2, y + 1, "▄██▄", BROWN, True)
    canvas.put(x + 1, y + 2, "▐████▌", BROWN, True)
    canvas.put(x + 1, y + 3, "██████", BROWN, True)
    canvas.put(x, y + 4, "▀▀▀██▀▀▀", BROWN, False)
    canvas.put(x + 3, y + 5, "▀▀", BROWN, True)


def credits_screen():
    c = Canvas()
    # title bar: rows 1 to 3 blue, "Version" right before column 58, where the
    # program writes its version number in bright white on blue
    c.fill(1, 1, 79, "▄", BLUE, False)
    c.fill(1, 2, 79, " ", WHITE, True, BLUE)
    c.put(3, 2, "WAYFARER", WHITE, True, BLUE)
    c.put(12, 2, "·", CYAN, True, BLUE)
    c.put(14, 2, "Credits", CYAN, True, BLUE)
    c.put(50, 2, "Version", WHITE, True, BLUE)
    c.fill(1, 3, 79, "▀", BLUE, False)

    c.center(5, "The Silent Bells of Eskarth", BROWN, True)
    c.center(6, "═" * 29, BROWN, False)

    small_bell(c, 3, 8)
    small_bell(c, 69, 8)

    left, right = 14, 66
    c.put(left, 8, "┌" + "─" * (right - left - 1) + "┐", CYAN, False)
    lines = [
        ("Game engine", "Wayfarer"),
        ("World and story", "Oriel Vantasse"),
        ("Maps and ANSI art", "Oriel Vantasse"),
        ("Rules and balance", "Oriel Vantasse"),
        ("Hearth tales", "the people of Tollhaven"),
    ]
    y = 9
    for label, who in lines:
        c.put(left, y, "│", CYAN, False)
        c.put(right, y, "│", CYAN, False)
        c.put(left + 3, y, label, GREEN, True)
        c.put(left + 3 + len(label), y, " " + "·" * (20 - len(label)) + " ", GREEN, False)
        c.put(left + 25, y, who, WHITE, True)
        y += 1
    c.put(left, y, "└" + "─" * (right - left - 1) + "┘", CYAN, False)

    c.center(16, "Wayfarer is a door game: your SysOp runs it on this board.", WHITE, False)
    c.center(17, "The world, its words and its art belong to this scenario alone.", WHITE, False)
    c.center(19, "░▒▓ Ring the bells, wayfarer.  The mist is listening. ▓▒░", CYAN, True)
    c.fill(1, 20, 79, "▀", BLUE, False)
    return c.to_ansi()


def death_screen():
    """The death screen: a grave marker under the mist; rows 20-25 stay free
    for the key prompt the program writes at row 20."""
    c = Canvas(height=18)
    for y in range(1, 4):
        c.fill(1, y, 79, "░", WHITE, False)
    c.center(2, " The Greymist closes over you ", WHITE, True)
    stone_left, stone_right = 30, 50
    c.put(stone_left + 2, 5, "▄" * (stone_right - stone_left - 3), WHITE, False)
    for y in range(6, 15):
        c.put(stone_left, y, "█", WHITE, False)
        c.fill(stone_left + 1, y, stone_right - 1, " ", WHITE, False, WHITE)
        c.put(stone_right, y, "█", WHITE, False)
    c.center(7, "HERE LIES", BLACK, False, WHITE)
    c.center(9, "A WAYFARER", BLACK, False, WHITE)
    c.center(10, "OF ESKARTH", BLACK, False, WHITE)
    c.center(12, "the bells", BLACK, False, WHITE)
    c.center(13, "did not ring", BLACK, False, WHITE)
    c.fill(20, 15, 60, "▀", GREEN, False)
    c.fill(10, 16, 70, "▒", GREEN, False)
    c.center(18, "Your character is dead.  Call again to resurrect it, or begin anew.", RED, True)
    return c.to_ansi()


# --------------------------------------------------------------------------
# Monster pictures (ANSIS\), shown before a fight; rows 21 to 25 stay free
# for the key prompt.


def paint(art, legend, caption, caption_color=(WHITE, True)):
    """A picture from lines of paint codes: each code of `legend` stands
    for (character, foreground, bright, background); a blank is black."""
    lines = text_block(art)
    c = Canvas(height=len(lines) + 2)
    width = max(len(line) for line in lines)
    left = (c.width - width) // 2 + 1
    for y, line in enumerate(lines, start=1):
        for x, code in enumerate(line):
            if code == " ":
                continue
            ch, fg, bright, bg = legend.get(code, (code, WHITE, False, BLACK))
            c.put(left + x, y, ch, fg, bright, bg)
    c.center(len(lines) + 2, caption, *caption_color)
    return c.to_ansi()


WATER = {"~": ("≈", CYAN, True, BLUE), "w": (" ", WHITE, False, BLUE),
         "-": ("░", CYAN, False, BLUE)}


def leech_picture():
    legend = dict(WATER)
    legend.update({"#": ("█", BLACK, True, BLACK), "=": ("▄", BLACK, True, BLACK),
                   "^": ("▀", BLACK, True, BLACK), "o": ("o", RED, True, BLACK),
                   "O": ("O", RED, False, BLACK), "g": ("▓", GREEN, False, BLACK)})
    return paint("""
              ==####==
           ==###^^^^###==
          ###  OoOoOo  ###
          ###  oO  Oo  ###
          ^###  OoOo  ###^
            ^###=   =###^
               ^####^
                ####
           g    ####    g
          gg    ####   gg
       ~~~~~~~~~######~~~~~~~~~~
      w-w-w-w-w-w-w-w-w-w-w-w-w-w-w
""", legend, "F E N   L E E C H", (GREEN, True))


def wolf_picture():
    legend = {"#": ("█", WHITE, False, BLACK), "=": ("▄", WHITE, False, BLACK),
              "^": ("▀", WHITE, False, BLACK), "e": ("▄", BROWN, True, BLACK),
              "t": ("V", WHITE, True, BLACK), "m": ("░", WHITE, False, BLACK),
              "n": ("▓", BLACK, True, BLACK)}
    return paint("""
   mmm         =                =          mmm
  mmmm        ###=            =###        mmmm
 mmmmm        ######========######        mmmmm
  mmmm       ##########################   mmmm
   mmm       ####  e  ########  e  ####    mmm
              ####################
               ###### nnnn ######
                 #####^nn^#####
                  ###tttttt###
                    ^######^
                       ^^
""", legend, "G R E Y   W O L F")


def wight_picture():
    legend = {"#": ("█", BLUE, False, BLACK), "c": ("▄", BROWN, False, BLACK),
              "C": ("█", BROWN, False, BLACK), "*": ("*", CYAN, True, BLACK),
              "s": ("▓", WHITE, False, BLACK), "^": ("▀", BLUE, False, BLACK),
              "|": ("│", CYAN, False, BLACK), "b": ("▒", BLUE, True, BLACK)}
    return paint("""
              c C c C c
              CCCCCCCCC
             ###########
            ##  *   *  ##
            ###   s   ###
             ####sss####
         bb    #######    bb     |
        bbbb ########### bbbb    |
       bbbbb#############bbbbb   |
       bbbb ############# bbbb  C|C
        bb  ############# bb     C
            ####^^^^^####        C
            ###       ###
           ^^^^       ^^^^
""", legend, "B A R R O W   W I G H T", (CYAN, True))


def kelpie_picture():
    legend = dict(WATER)
    legend.update({"#": ("█", BLACK, True, BLACK), "^": ("▀", BLACK, True, BLACK),
                   "=": ("▄", BLACK, True, BLACK), "g": ("▒", GREEN, False, BLACK),
                   "e": ("■", CYAN, True, BLACK)})
    return paint("""
                 g  g
              ==####g=
            ######e###g
          ####^^######gg
        ###^     #####ggg
        ^^       ######gg
                 #######g
                 ########=
                ###########==
               ###############=
      ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~
      w-w-w-w-w-w-w-w-w-w-w-w-w-w-w-w-w
""", legend, "K E L P I E", (CYAN, True))


def troll_picture():
    legend = {"#": ("█", GREEN, False, BLACK), "^": ("▀", GREEN, False, BLACK),
              "=": ("▄", GREEN, False, BLACK), "e": ("▄", RED, True, BLACK),
              "t": ("╨", WHITE, False, BLACK), "C": ("█", BROWN, False, BLACK),
              "c": ("▄", BROWN, False, BLACK)}
    return paint("""
                 =#####=                  c
               ###########              cCCc
              ### e   e ###            CCCC
              ####  ##  ####          CCC
               ###tt^^tt###          CC
          =######################=  CC
        #############################
       ###  #################### ##
       ##   ####################
            ####################
             ######^^^^^######
             #####      #####
            ######      ######
""", legend, "H I L L   T R O L L", (GREEN, True))


def wraith_picture():
    legend = {"1": ("░", WHITE, False, BLACK), "2": ("▒", WHITE, False, BLACK),
              "3": ("▓", WHITE, False, BLACK), "e": ("■", WHITE, True, BLACK),
              "k": (" ", BLACK, False, BLACK)}
    return paint("""
                  1122211
                1223333221
               122kkkkkk221
              123kk e  e kk321
              123kk      kk321
             1223kk  kk  kk3221
            12233kkkkkkkk33221
          1122333333333333332211
        112 2233333333333333322 211
       11   12233333333333333221   11
             1223333333333332211
              12 233333333332 21
             1   12 2333332 21  1
                 1  12 22 21  1
                       1
""", legend, "M I S T   W R A I T H")


def tongueless_picture():
    legend = {"#": ("█", BLACK, True, BLACK), "^": ("▀", BLACK, True, BLACK),
              "=": ("▄", BLACK, True, BLACK), "x": ("x", RED, False, BLACK),
              "L": ("█", BROWN, True, BLACK), "l": ("▄", BROWN, True, BLACK),
              "m": ("▒", WHITE, False, BLACK), "e": ("·", WHITE, True, BLACK)}
    return paint("""
                   =######=
                 ####^^^^####
                ###  e    e ###
                ###  xxxxxx  ###
                 ####      ####
            =#######^####^#######=
          ##########################      l
         ###  ####################  ###  LLL
        ###   ####################   ###mLmLm
       ###    ####################    ##mmLmm
      ##      ####################       mm
              ####################
              ######^^^^^^^^######
              #####          #####
             ^^^^^^          ^^^^^^
""", legend, "T H E   T O N G U E L E S S", (RED, True))


MONSTER_PICTURES = {
    "LEECH.ANS": leech_picture,
    "WOLF.ANS": wolf_picture,
    "WIGHT.ANS": wight_picture,
    "KELPIE.ANS": kelpie_picture,
    "TROLL.ANS": troll_picture,
    "WRAITH.ANS": wraith_picture,
    "TONGUELESS.ANS": tongueless_picture,
}


# --------------------------------------------------------------------------
# Dungeon 1, the Bellwardens' Barrow, under the mask's "1" at (30, 7): its
# files lie in TERRAIN1/. Three levels of 79 x 19 cells, so that the
# message row (20) and the trap messages (rows 20 to 23) fit below them.

# name, map character, display character (CP437 code), colour, kind
# (0 wall, 1 floor, 2 stairs down, 3 stairs up, 4 exit, 5 treasure,
# 6 trap, 7 relic, anything else: never entered, silently)
BARROW_FEATURES = [
    ("Barrow Wall", "#", 0xDB, 8, 0),  # full block, dark grey
    ("Standing Stone", "O", ord("O"), 7, 0),
    ("Fallen Bell", "B", 0xE8, 6, 0),  # phi, brown
    ("Heap of Rubble", ":", 0xB1, 6, 0),  # medium shade, brown
    ("Flagstones", ".", 0xFA, 7, 1),  # middle dot, white
    ("Bronze Door", "+", 0xCE, 6, 1),  # double cross, brown
    ("Stair Down", ">", ord(">"), 14, 2),
    ("Stair Up", "<", ord("<"), 14, 3),
    ("Barrow Mouth", "E", 0xEF, 10, 4),  # cap, bright green: the way out
    ("Grave Goods", "$", ord("$"), 14, 5),
    ("Flagstones", "^", 0xFA, 7, 6),  # a trap looks like the floor
    ("Warden's Bier", "*", ord("*"), 13, 7),
    ("Black Water", "~", 0xF7, 25, 9),  # almost-equal, bright blue on blue
]

BARROW_WIDTH = 79
BARROW_HEIGHT = 19


class Level:
    """A level carved out of solid wall; positions are (column, row) from 1."""

    def __init__(self):
        self.cells = [["#"] * BARROW_WIDTH for _ in range(BARROW_HEIGHT)]

    def put(self, x, y, ch):
        assert 1 < x < BARROW_WIDTH and 1 < y < BARROW_HEIGHT, (x, y)
        self.cells[y - 1][x - 1] = ch

    def room(self, x1, y1, x2, y2, ch="."):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.put(x, y, ch)

    def hall(self, x1, x2, y):
        self.room(x1, y, x2, y)

    def shaft(self, x, y1, y2):
        self.room(x, y1, x, y2)

    def at(self, x, y):
        if 1 <= x <= BARROW_WIDTH and 1 <= y <= BARROW_HEIGHT:
            return self.cells[y - 1][x - 1]
        return None

    def find(self, ch):
        return [(x, y) for y in range(1, BARROW_HEIGHT + 1)
                for x in range(1, BARROW_WIDTH + 1) if self.at(x, y) == ch]

    def lines(self):
        return ["".join(row) for row in self.cells]


BARROW_ENTRY = (6, 3)


def barrow_level_1():
    """The Upper Barrow: the mouth, the hall of offerings, a pool."""
    m = Level()
    m.put(6, 2, "E")  # the barrow mouth, right above the entry
    m.room(3, 3, 9, 7)  # entrance hall
    m.put(10, 5, "+")
    m.hall(11, 20, 5)
    m.room(21, 3, 33, 8)  # hall of offerings
    m.put(27, 4, "$")
    for x in (24, 30):
        m.put(x, 6, "O")
    m.hall(34, 45, 6)
    m.put(40, 6, "^")
    m.room(46, 3, 60, 9)  # the pool chamber
    m.room(50, 5, 55, 7, "~")
    m.shaft(53, 10, 13)
    m.room(45, 14, 62, 17)  # the stair hall
    m.put(60, 16, ">")
    m.shaft(6, 8, 12)  # down to the robbers' crypt
    m.put(6, 10, "^")
    m.room(3, 13, 12, 17)
    m.put(4, 16, "$")
    m.hall(13, 44, 16)
    m.put(28, 16, ":")  # a fall of rubble: the long way round only
    return m


def barrow_level_2():
    """The Ringing Galleries: fallen bells and the snares of the wardens."""
    m = Level()
    m.room(55, 12, 66, 18)  # under the stair
    m.put(60, 16, "<")
    m.put(65, 13, "$")
    m.hall(40, 54, 15)
    m.put(47, 15, "^")
    m.room(26, 11, 39, 18)  # the gallery of bells
    for x, y in ((29, 13), (35, 13), (29, 16), (35, 16)):
        m.put(x, y, "B")
    m.shaft(32, 5, 10)
    m.put(32, 7, "^")
    m.room(8, 2, 44, 4)  # the upper gallery
    m.put(42, 3, "$")
    m.put(20, 3, "B")
    m.shaft(10, 5, 9)
    m.room(5, 10, 15, 15)  # the wardens' stair
    m.put(8, 13, ">")
    m.put(14, 11, "$")
    m.put(10, 7, "^")
    return m


def barrow_level_3():
    """The Wardens' Crypt: the ossuary and the hall of the last warden."""
    m = Level()
    m.room(4, 10, 14, 16)
    m.put(8, 13, "<")
    m.hall(15, 30, 13)
    m.put(24, 13, "^")
    m.room(31, 9, 45, 17)  # the ossuary
    m.put(44, 10, "$")
    for x, y in ((35, 11), (41, 11), (35, 15), (41, 15)):
        m.put(x, y, "O")
    m.shaft(38, 5, 8)
    m.room(30, 2, 50, 4)  # the bone gallery
    m.put(48, 3, "$")
    m.put(33, 3, "^")
    m.hall(46, 56, 13)
    m.put(57, 13, "+")
    m.room(58, 6, 74, 18)  # the hall of the last warden
    for y in range(8, 17, 4):
        m.room(61, y, 62, y + 1, "~")
        m.room(66, y, 67, y + 1, "~")
    m.put(71, 12, "*")  # the last warden's bier: relic D
    m.put(69, 12, "^")
    m.put(60, 17, "$")
    return m


BARROW_RELICS = {3: [(71, 12, "D")]}

# name, fixed damage (0: 70 % of the maximum hit points), damage a four-sided
# die (0: 40 % of the level + 1), difficulty (100: never disarmed), screen
# file, two messages
BARROW_TRAPS = {
    1: [("Loose Flagstone", 1, 1, 20, "",
         "A flagstone tips under your foot and you pitch against the wall.",
         "You come away with a bruised shoulder and a cut chin.")],
    2: [("Bell-Rope Snare", 0, 0, 45, "",
         "A rope whips tight round your ankle and hauls you up into the dark!",
         "You hang there, head down, until the old hemp snaps and drops you."),
        ("Falling Portcullis", 4, 2, 100, "",
         "With a shriek of rusted iron a portcullis crashes down behind you.",
         "Its spikes rake your back as you throw yourself clear.")],
    3: [("Pit of the Unquiet", 5, 2, 60, "TERRAIN1\\PIT.ANS",
         "The floor gives way and you fall among the bones of the unquiet dead.",
         "Cold hands claw at you all the way as you climb out.")],
}


def feature_kinds():
    return {char: kind for _, char, _, _, kind in BARROW_FEATURES}


def enterable(level, x, y):
    ch = level.at(x, y)
    if ch is None or ch == "\0":
        return False
    kind = feature_kinds().get(ch, 1)
    return kind in (1, 2, 3, 5, 6, 7)


def reachable(level, start):
    """Cells the character can walk to, by the game's move rules."""
    seen = {start}
    todo = [start]
    while todo:
        x, y = todo.pop()
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if (dx, dy) == (0, 0) or not enterable(level, x + dx, y + dy):
                    continue
                if dx and dy and not (enterable(level, x + dx, y) or enterable(level, x, y + dy)):
                    continue
                if (x + dx, y + dy) not in seen:
                    seen.add((x + dx, y + dy))
                    todo.append((x + dx, y + dy))
    return seen


def check_barrow(levels):
    """The stairs meet, every feature can be reached, and the way out too."""
    arrivals = {1: [BARROW_ENTRY]}
    for n, level in levels.items():
        down = level.find(">")
        if n + 1 in levels:
            up = levels[n + 1].find("<")
            assert sorted(down) == sorted(up), "stairs of levels %d and %d" % (n, n + 1)
            arrivals.setdefault(n + 1, []).extend(up)
            arrivals.setdefault(n, []).extend(down)
        else:
            assert not down, "stairs down from the last level %d" % n
    for n, level in levels.items():
        assert all(len(line) == BARROW_WIDTH for line in level.lines())
        starts = arrivals[n]
        area = reachable(level, starts[0])
        for start in starts:
            assert start in area, "level %d: %s cut off" % (n, start)
        for ch in "<>$^*":
            for pos in level.find(ch):
                assert pos in area, "level %d: %r at %s cannot be reached" % (n, ch, pos)
        if n == 1:
            assert level.at(*BARROW_ENTRY) == "."
            (ex, ey), = level.find("E")
            assert any((ex + dx, ey + dy) in area for dx in (-1, 0, 1) for dy in (-1, 0, 1))
        for x, y, _ in BARROW_RELICS.get(n, []):
            assert level.at(x, y) == "*"
        assert len(level.find("*")) == len(BARROW_RELICS.get(n, []))
        assert level.find("^") == [] or n in BARROW_TRAPS


def barrow_mask(level, relics):
    grid = [[" "] * BARROW_WIDTH for _ in range(BARROW_HEIGHT)]
    for x, y, letter in relics:
        grid[y - 1][x - 1] = letter
    return ["".join(row) for row in grid]


def feature_lines(rows):
    out = []
    for name, char, display, color, kind in rows:
        out += [name, char, display, color, kind]
    return out


def trap_lines(rows):
    out = []
    for row in rows:
        for message in row[5:]:
            assert len(message) <= 80, message
        out += list(row)
    return out


def pit_screen():
    """The pit trap's screen: nineteen rows, above the trap's messages."""
    legend = {"#": ("█", BLACK, True, BLACK), "b": ("░", WHITE, False, BLACK),
              "B": ("▓", WHITE, False, BLACK), "s": ("Θ", WHITE, True, BLACK),
              "h": ("≡", WHITE, True, BLACK), ".": ("·", BROWN, False, BLACK)}
    art = text_block("""
 ...............................................................
 #######################                  ######################
  ######################                  #####################
    ####################                  ###################
      ##################                  #################
         ###############                  ###############
            ############   h   h   h   h  ############
              ##########  hh  hh  hh  hh  ##########
                ########                  ########
                 #######   s    s    s    #######
                  ######  bBb  bBb  bBb   ######
                   #####BbbbbBbbbbBbbbbbBb#####
                    ####bbBbbbbbBbbbbBbbbb####
""")
    c = Canvas(height=BARROW_HEIGHT)
    for y, line in enumerate(art, start=2):
        for x, code in enumerate(line, start=8):
            if code != " ":
                c.put(x, y, *legend[code])
    c.center(17, "T H E   P I T   O F   T H E   U N Q U I E T", RED, True)
    return c.to_ansi()


def write_barrow(base):
    levels = {1: barrow_level_1(), 2: barrow_level_2(), 3: barrow_level_3()}
    check_barrow(levels)
    write_lines(base, "TERRAIN1/DUNGEON1.STS", feature_lines(BARROW_FEATURES))
    for n, level in levels.items():
        entry = list(BARROW_ENTRY) if n == 1 else []
        write_lines(base, "TERRAIN1/DUNGEON1.L%d" % n, entry + level.lines())
        if n in BARROW_RELICS:
            write_lines(base, "TERRAIN1/DUNGEON1.LM%d" % n, barrow_mask(level, BARROW_RELICS[n]))
        write_lines(base, "TERRAIN1/TRAP1%d.STS" % n, trap_lines(BARROW_TRAPS.get(n, [])))
    write_bytes(base, "TERRAIN1/PIT.ANS", pit_screen())


# --------------------------------------------------------------------------
# Texts

WELCOME_TXT = """
Welcome, wayfarer, to Eskarth.

You have come down the old road from the passes with little more than the
clothes on your back and a purse of a thousand gold pieces. Before you set
out, decide who you are.

You choose a name, whether you are a man or a woman, and the oath you live
by. Your strength, dexterity and constitution, your hit points and your skill
at disarming traps are rolled by fate; if you do not like them, say so and
roll again.

A few words of advice from the people of Tollhaven:

  * Buy a weapon and some armour before you leave the town.
  * Carry a Mossbalm Draught or two; they close wounds in the field.
  * Poison, sickness and curses gnaw at you with every step: get them cured.
  * Save your game (S) whenever you are pleased with where you stand.

The documentation in the main menu (C) explains the keys and the rules.
When you have read this, answer below and your new life begins.

"""

# Long texts are shown 20 lines at a time; "<PAGE>" on a line of its own
# starts a new page, and every page but the last is padded to 20 lines.
HISTORY_TXT = """
                          THE CHRONICLE OF ESKARTH
                 as the hearth-tellers of Tollhaven recite it
  ───────────────────────────────────────────────────────────────────────

  Eskarth is a narrow country of moor, fen and pinewood. The Rim Crags shut
  it in on the north, the west and the south; to the east lies the Grey
  Deep, a sea that no sailor has crossed and come home to speak of.

  Beyond the Rim lives the Greymist. It is not weather. It creeps, it
  listens, and it eats what people remember: where it lies for one night a
  farmer forgets the way to his own door, and a village forgets its name.

  THE CASTING OF MAUDRIN

  In the first age the bell-founders of Carrowen learned to pour a bronze
  that keeps a sound inside it, as a shell keeps the sea. From it they cast
  the Great Bell, Maudrin, and hung it in a belfry on an isle of Loch
  Carrow. Maudrin had three tongues: one of dawn, one of tide and one of
  ember. When all three rang together the Greymist drew back over the Rim.
<PAGE>
  For five hundred years the Bellwardens rang Maudrin at every sunrise.
  Their chapels stood in every valley and their lamps burned on every
  pass, and the people of Eskarth forgot that they had ever been afraid.

  THE BLACK THAW

  Three hundred winters ago a thaw came out of season. In a single night
  the snows slid from the peaks, Loch Carrow rose over its banks and the
  town of Carrowen drowned. Only the crown of the belfry still stands above
  the water, and Maudrin hangs in it without a tongue.

  Warden Tamsin Orrow saved the three tongues from the flood. The Dawn
  Tongue she hid in the Thornwood. The Tide Tongue she sank among the roofs
  of drowned Carrowen, where the water would guard it. The Ember Tongue she
  carried up into the high vale of Caldhollow, above the snows, and she did
  not come down again. The other wardens were laid to rest in the Barrow
  north of Tollhaven, and the rope that rang Maudrin with them.
<PAGE>
  THESE DAYS

  Tollhaven grew up where the old road meets the moor. Saltreach is a town
  of fishers and smugglers on the eastern shore. Between them the road
  crosses the River Carrow by the last stone bridge the wardens built.
  South of the road lies the Fenmire, where the flood water never drained.

  This winter the Greymist was seen on the near side of the Rim, for the
  first time in the memory of anyone living.
"""

SCENARIO_TXT = """
                        THE SILENT BELLS OF ESKARTH
                             the story so far
  ───────────────────────────────────────────────────────────────────────

  You reached Tollhaven on the evening the beacon on the Rim went dark.
  By morning the shepherds on the high moor could not remember the names
  of their dogs, and Reeve Hamon Brisk rang the town bell for a council.

  "The old tales say Maudrin kept the mist away," the reeve told the
  crowd. "Three tongues, and a bell to hang them in. Whoever brings them
  back to Eskarth has the thanks of every hearth from here to the sea."
  Nobody else stepped forward. You did.
<PAGE>
  WHAT YOU SEEK

  The Dawn Tongue   hidden by Warden Orrow somewhere in the Thornwood, the
                    dark pinewood west of Tollhaven. It can be reached on
                    foot, if you can find the clearing.

  The Tide Tongue   among the drowned roofs of Carrowen in Loch Carrow.
                    You will need a boat; the fishers of Saltreach sell
                    them.

  The Ember Tongue  in Caldhollow, a high vale ringed by peaks north of the
                    Barrow. Nobody climbs there without rope and irons.

  The Bell-Rope     in the Bellwardens' Barrow, with the wardens' dead.

  Hang the tongues in Maudrin, in the drowned belfry on its isle in the
  loch, and ring her.
<PAGE>
  WHERE TO BEGIN

  The Bellwardens' Barrow lies at the head of the north road, an hour's
  walk from Tollhaven. The wardens buried there knew what the tongues are
  for, and the dead of Eskarth are said to talk, to those who go armed.

  Mind the Fenmire south of the road: its fevers kill more travellers than
  its monsters do, and without stilts nobody crosses it dry.

  The mist is patient. Be quicker.
"""

RULES_TXT = """
                  HOW TO PLAY THE SILENT BELLS OF ESKARTH
  ───────────────────────────────────────────────────────────────────────

  THE MAIN MENU

   A  View History            the chronicle of Eskarth
   B  View Story Line         the quest and where it begins
   C  View Documentation      these rules
   D  View Credits            who made this world
   E  View High Scores        every character of this board, best first
   F  View Hall of Fame       the wayfarers who finished the quest
   G  List Players            who plays here
   H  View Character Profile  your numbers, inventory and relics
   I  Change Character Name
   J  Create New Character    erases your character and starts afresh
   L  Load Game               goes back to the copy you saved last
   S  Save Game               keeps a copy of your character
   P  Play Game               out into the wilderness
   Q  Quit Game               back to the board; your character is kept
<PAGE>
  YOUR CHARACTER

  You choose a name, a gender and an alignment; strength, dexterity,
  constitution, hit points and your chance to disarm traps are rolled.
  Dexterity above 15 makes you hit more often and harder, below 15 less.
  Experience from fights raises your level; each level gives a new title
  and a few more hit points, and every sixth level an extra attack.
  Everyone begins with 1000 gold pieces, homespun clothes, bare fists and
  the feet they stand on.

  MOVING ABOUT

  The map fills the screen and you are the bright Ω on it. Move one square
  at a time with the number keys, best on the numeric keypad:

           7  8  9          7 north-west   8 north   9 north-east
            \\ | /           4 west                   6 east
           4 -+- 6          1 south-west   2 south   3 south-east
            / | \\
           1  2  3
<PAGE>
  The arrow keys move north, south, west and east; Home, Page Up, End and
  Page Down move diagonally like 7, 9, 1 and 3. A diagonal step needs room
  on at least one side: you cannot squeeze between two blocked squares.

  Other keys in the wilderness (and in a dungeon):

   V  view your character, inventory and relics
   U  use an item: a Mossbalm Draught heals, a remedy cures its ailment
   S  save your game where you stand
   Q  quit to the main menu

  "Non-Traversable Terrain." means you have no way to enter that square.
<PAGE>
  TERRAIN AND TRANSPORT

  On foot you cross moor, pinewood, dunes, roads and bridges, and enter
  towns, ruins and barrows. The rest needs gear from a Wayfinders' Yard:

   Fisher's Coracle   lochs, rivers and the sea along the coast
   Climbing Kit       hills and mountains
   Fen Stilts         the Fenmire

  Nothing crosses the Rim Crags or the Grey Deep.

  FIGHTING

  Monsters wander everywhere outside the towns. In a fight press:

   A  attack        B  berserk: harder blows, fewer hits, and no stopping
   F  try to flee   U  use an item      V  look at your opponent

  A win brings gold, experience and now and then a Mossbalm Draught.
  Wounds never heal by themselves: carry Draughts (you have ten slots).
<PAGE>
  TOWNS

  Step onto a town and answer Y to go in. A town may have:

   The Ironmonger            armour: the better, the harder you are to hit
   The Bladewright           weapons; both smiths buy your old piece too
   Herbwife's Stall          Mossbalm Draughts (100 gold) and remedies
   The Lamplit Rest          a room for the night: the next time you come
                             to a town you wake up at its inn
   Chapel of the Quiet Bell  cures ailments, for an offering
   Wayfinders' Yard          boats, climbing kits and stilts

  V shows your character and Q leaves the town.

  AILMENTS

  Venom and toxins (poison), fevers and coughs (sickness) and hexes
  (curses) cost hit points with every step you take, little by little.
  Each has its own remedy: buy it from the Herbwife and use it with U,
  or have the Chapel cure you.
<PAGE>
  DUNGEONS

  Step onto a barrow mouth and answer Y to go down. Dungeons are dark: you
  see only what you have explored, and your map of each level is kept.
  Stairs lead deeper, where the treasure is richer and the monsters worse.
  Traps lie hidden; your chance to disarm them is on your profile. Leave
  by the way you came in.

  RELICS

  The three tongues of Maudrin and the wardens' bell-rope are relics.
  They may lie out in the wilderness, in ruins or deep in a dungeon;
  stepping onto one picks it up, and it appears on your profile. Some
  places are guarded and open only to a wayfarer who carries the right
  relic, and some guardians want a fight first: flee, and try again.
<PAGE>
  DEATH

  A dead character can be resurrected at the cost of about a tenth of its
  gold, experience and attributes, replaced by a new one, or loaded from
  the last saved game. Save often: each call has a time limit, and when it
  runs out your character stays where it stands.
"""


# --------------------------------------------------------------------------
# The quest: relics, ruins, guardians and the end (files under TERRAIN1/)
#
# The three tongues of Maudrin and the wardens' bell-rope: the Dawn Tongue on
# the map (foot), the Tide Tongue in a ruin on the loch (boat), the Ember
# Tongue on the map in Caldhollow (climbing kit) with Warden Orrow's glaive,
# and the Bell-Rope deep in the Barrow (dungeon 1). The drowned belfry on
# the isle of Loch Carrow lets a wayfarer through its door with the Dawn
# Tongue, past its three guardians with the other relics, the first two
# after a fight, and up to Maudrin, the end of the quest.

# I.<letter>: the relic's name on the first line (the profile shows it),
# then what the caller reads on finding it.
RELICS = {
    "A": """
The Dawn Tongue
Under the roots of the oldest pine in the Thornwood a bundle of oilcloth lies
where Warden Orrow left it. Inside is a clapper of pale bronze, as long as
your forearm, warm as a hearthstone in the cold wood. When you lift it the
birds fall silent, and somewhere far off, very faintly, a bell answers.
You wrap the Dawn Tongue in your cloak and carry it with you.
""",
    "B": """
The Tide Tongue
Among the drowned roofs of Carrowen a chimney stands out of the water, and in
its hearth, dry above the tide line, lies a bundle of sailcloth. Inside is a
clapper of dark bronze veined with blue, cold and wet as the loch itself.
As you lift it the water around your boat goes still as glass.
You stow the Tide Tongue in the bottom of your boat.
""",
    "C": """
The Ember Tongue
In the snow of Caldhollow, beside a cairn of black stones, sits a warden's
lamp that still burns. In its light lies a clapper of red bronze that glows
like a coal without burning your fingers, and across the cairn lies Warden
Orrow's glaive, its edge as bright as the day it was forged. Carved on the
cairn: "Ring them together, or do not ring at all."
You take up the Ember Tongue and the glaive. The lamp gutters out behind you.
""",
    "D": """
The Wardens' Bell-Rope
On the last warden's bier, coiled like a sleeping snake, lies a rope of grey
hemp twisted with strands of bronze wire. It is the rope that rang Maudrin
for five hundred years, and it is as supple as the day it was made.
You sling the Wardens' Bell-Rope over your shoulder.
""",
}

# IW.<letter>: the weapon a relic gives (Bellwarden Glaive, bonus 3).
RELIC_WEAPONS = {"C": 83}

# IR.<letter>: the guardian without the relic; IROK.<letter>: with it.
GUARDIAN_TEXTS = {
    "IR.A": """
The sunburst on the door is cold and dark. You push and pull and put your
shoulder to it; it does not move. "At dawn the door," the old rhyme goes.
""",
    "IROK.A": """
The Dawn Tongue grows warm in your pack. The bronze sunburst on the door
answers with a glow like first light, and the door swings inward.
""",
    "IR.B": """
Water pours down the stair as if the loch were climbing it. In the flood
stands a warden of weed and bone, a rusted glaive in its hands. "The tide's
tongue," it gurgles, "or the tide takes you." It does not let you pass.
""",
    "IROK.B": """
The drowned warden sees the Tide Tongue and lifts its rusted glaive.
"Many have carried it this far," it gurgles. "Show me you can keep it."
""",
    "IR.C": """
A wall of cold blue fire fills the stair from step to ceiling. Shapes move
in it, and a voice like a snuffed candle whispers: "Ember, or ash."
""",
    "IROK.C": """
The Ember Tongue flares in your hand. The cold fire bends toward it, and out
of the flames steps a warden whose lamp has gone out: the Lampless Warden.
""",
    "IR.D": """
At the top of the stair Maudrin hangs in the dark, vast and silent, far
above your reach. Her rope rotted away long ago; without a bell-rope nobody
can ring her.
""",
    "IROK.D": """
You climb the old beams and make the Wardens' Bell-Rope fast to Maudrin's
yoke. One by one you hang the three tongues inside the great bell. The rope
hangs within reach now.
""",
}

# IRMON.<letter>: the relic monster, as sixteen lines.
RELIC_MONSTERS = {
    "B": ["Drowned Warden", 5, 14, 4, 4, 1, 2, 180, 60, "DROWNED.ANS",
          "The rusted glaive bites into your side.",
          "Loch water runs from the wound.",
          "The warden seizes you with cold wet hands",
          "and forces your head under the flood.",
          "It swings its glaive in a wide arc.",
          "Weed and bronze rake across your chest."],
    "C": ["Lampless Warden", 7, 18, 7, 5, 2, 1, 320, 80, "",
          "Its dead lamp strikes you like a mace.",
          "Cold ash fills your mouth.",
          "The cold fire licks along your arm.",
          "Your fingers go white and numb.",
          "It whispers your name, and you forget it",
          "for a moment, long enough to be struck."],
}

# IRMONDIE.C: the text after the Lampless Warden falls. IRMONDIE.B is drawn
# below (drowned_warden_falls).
LAMPLESS_WARDEN_FALLS = """
The Lampless Warden falls, and its dead lamp catches the Ember Tongue's glow
and burns again. The cold fire goes out. The stair is open.
"""

# RUIN<k>.TXT, and RUIN<k>.STS as (relic letter, guardian letter) with "-"
# for none.
RUINS = {
    1: ("""
Orrow's Hermitage
A chapel no bigger than a woodcutter's hut, its roof long fallen in. On the
altar stone someone has scratched a map of the Thornwood: a ring of pines
round a clearing, west of here and a little north, and beside it a sun.
Under the map, in a steady hand: "The dawn keeps the door."
""", None),
    2: ("""
The Wardens' Toll-House
Here the Bellwardens took their toll from the drovers. Painted on the wall,
faded but clear, is the order of the ringing:
   "First the door, by the Dawn Tongue. Then the Tide, then the Ember.
    Last the Rope, from the Barrow where the wardens sleep. Then ring."
A drover's bell hangs by the door. It has no tongue either.
""", ("-", "-")),
    3: ("""
The Drowned Roofs of Carrowen
The loch is shallow here. Below your boat lie streets and gardens under the
green water, and the tops of the houses of Carrowen stand out of it like
stepping stones. A heron watches you from a chimney pot.
""", ("B", "-")),
    4: ("""
The Drowned Belfry
The belfry of Carrowen leans out of the loch, green with weed. Its door is
sealed with a sunburst of bronze, and the stair behind it climbs up into the
dark where Maudrin hangs.
""", ("-", "A")),
}


def drowned_warden_picture():
    legend = dict(WATER)
    legend.update({"#": ("█", GREEN, False, BLACK), "^": ("▀", GREEN, False, BLACK),
                   "=": ("▄", GREEN, False, BLACK), "b": ("▓", WHITE, False, BLACK),
                   "e": ("■", CYAN, True, BLACK), "g": ("▒", GREEN, True, BLACK),
                   "|": ("│", BROWN, False, BLACK), "C": ("█", BROWN, False, BLACK),
                   "c": ("▄", BROWN, False, BLACK)})
    return paint("""
                  g =####= g          c
                 g ###bb### g        cCc
                   #b e e b#          |
                   ##bbbbb##          |
               g =############= g     |
              g ######bbbb###### g    |
             g ###  ###bb####  ###===C|
                ##  ##########  ##    |
                    ###^^^^###        |
      ~~~~~~~~~~~~~~###~~~~###~~~~~~~~|~~~~~~~
      w-w-w-w-w-w-w-w-w-w-w-w-w-w-w-w-w-w-w-w-w
""", legend, "D R O W N E D   W A R D E N", (CYAN, True))


def drowned_warden_falls():
    """IRMONDIE.B: drawn in the lower window from row 13, rows 21 to 25 left
    for the key prompt."""
    lines = [
        (CYAN, True, "   ≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈"),
        (WHITE, True, "   The drowned warden sinks to its knees in the flood."),
        (WHITE, False, "   \"Keep it well,\" it says, and the loch runs out of it and down"),
        (WHITE, False, "   the stair, and it is gone. Where it stood lies its glaive's"),
        (WHITE, False, "   broken blade, and the stair above is dry."),
        (CYAN, True, "   ≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈≈"),
    ]
    out = ESC + "[13;1H"
    for fg, bright, text in lines:
        out += "%s[0;%s3%dm%s\r\n" % (ESC, "1;" if bright else "", ANSI_COLOR[fg], text)
    return (out + ESC + "[0m").encode("cp437")


def end_screen():
    """END.ANS: Maudrin rings; rows 22 to 25 stay free for the key prompt."""
    c = Canvas()
    c.fill(1, 1, 79, "▄", BLUE, False)
    c.fill(1, 20, 79, "▀", BLUE, False)
    c.center(2, "M A U D R I N   R I N G S", BROWN, True)
    bell = """
                      ▄█▄
                ═══════════════
      (   (   (     ▄▄▄▄▄▄▄     )   )   )
     (   (   (     ▐███████▌     )   )   )
    (   (   (      █████████      )   )   )
    (   (   (     ▐█████████▌     )   )   )
     (   (   (    ███████████    )   )   )
      (   (   (  ▐███████████▌  )   )   )
                 ▀▀▀▀▀▀▀▀▀▀▀▀▀
                      ▀█▀
                       │
"""
    left = 40 - 23
    for y, line in enumerate(text_block(bell), start=4):
        for x, ch in enumerate(line):
            if ch == " ":
                continue
            if ch in "()":
                style = (CYAN, True)  # the sound going out
            elif y <= 5:
                style = (BROWN, False)  # yoke and beam
            elif ch == "│":
                style = (WHITE, False)  # the rope
            elif y == 13:
                style = (WHITE, True)  # the three tongues as one
            else:
                style = (BROWN, True)
            c.put(left + x, y, ch, *style)
    c.center(15, "Three tongues, one voice. Over moor and fen and pinewood", WHITE, True)
    c.center(16, "the great bell rings, and the Greymist draws back over the Rim.", WHITE, True)
    for x in range(2, 79):
        c.put(x, 17, "░▒░ "[(x * 7) % 4], WHITE, False)  # the mist, thinning
    c.center(18, "Your name is written in the Hall of Fame of Eskarth.", CYAN, True)
    c.center(19, "The bells of Eskarth will remember you.", CYAN, False)
    return c.to_ansi()


def write_quest(base):
    for letter, text in RELICS.items():
        write_lines(base, "TERRAIN1/I." + letter, text_block(text))
    for letter, code in RELIC_WEAPONS.items():
        write_lines(base, "TERRAIN1/IW." + letter, [code])
    for name, text in GUARDIAN_TEXTS.items():
        write_lines(base, "TERRAIN1/" + name, text_block(text))
    for letter, lines in RELIC_MONSTERS.items():
        write_lines(base, "TERRAIN1/IRMON." + letter, lines)
    write_bytes(base, "TERRAIN1/IRMONDIE.B", drowned_warden_falls())
    write_lines(base, "TERRAIN1/IRMONDIE.C", text_block(LAMPLESS_WARDEN_FALLS))
    write_bytes(base, "ANSIS/DROWNED.ANS", drowned_warden_picture())
    for number, (text, statistics) in RUINS.items():
        write_lines(base, "TERRAIN1/RUIN%d.TXT" % number, text_block(text))
        if statistics:
            relic, guardian = statistics
            write_lines(base, "TERRAIN1/RUIN%d.STS" % number, [relic, guardian, 0, 0, 0])
    write_bytes(base, "END.ANS", end_screen())


# --------------------------------------------------------------------------
# Towns and their establishments (files under TERRAIN1/, one digit a town)

# name, population, elevation, mayor, alignment row, description lines
DEMO_TOWNS = {
    1: ("Tollhaven", 1460, 820, "Reeve Hamon Brisk", 2, """
Tollhaven grew up where the old road from the passes meets the moor: a
huddle of slate roofs round a market cross, a chapel with a bell that has
not rung in living memory, and a beacon tower facing the Rim. Drovers,
pedlars and the odd Bellwarden's heir pass through; most stay a night and
move on, east along the road to the sea or north to the Barrow.

Since the beacon went dark the shutters close early, and the town bell is
rung at dusk so that nobody forgets the way home.
"""),
    2: ("Saltreach", 730, 12, "Harbourmistress Yelde Corran", 3, """
Saltreach clings to the dunes where the River Carrow spills into the Grey
Deep. Its people fish, mend nets, and ask no questions about the cargo that
comes ashore on moonless nights. It is the one place in Eskarth to buy a
boat, and advice is cheap here too, though it is worth less.

Out on the water, if you look west, you can see the crown of the drowned
belfry of Carrowen standing above Loch Carrow.
"""),
}

# file name (under TERRAIN1/), lines. Shop lists: one code a line; the
# alchemy shop's list follows its fixed healing unit.
DEMO_ESTABLISHMENTS = {
    # Tollhaven
    "WSHOP1.TXT": ["Orrin's Forge", "Orrin Vell", 10, 20, 30, 31, 40, 43, 50],
    "WSHOP1.DSC": [
        "The forge smells of charcoal and quench-water. Orrin works the bellows",
        "himself and will not sell a blade he has not tested on his own anvil.",
    ],
    "ASHOP1.TXT": ["The Hide and Rivet", "Brannoc Tull", 10, 20, 22, 30, 40, 50],
    "ASHOP1.DSC": [
        "Jerkins hang from the rafters like sleeping bats. Brannoc measures you",
        "with one glance and a grunt.",
    ],
    "ALCHEMY1.TXT": ["Meg Thorrow's Stall", "Old Meg Thorrow", 1, 2, 3, 4],
    "ALCHEMY1.DSC": [
        "Bundles of snakeroot and willowbark hang over a table of stoppered jars.",
        "Old Meg brews her Mossbalm from moss she will not say where she picks.",
    ],
    "INN1.TXT": ["The Drover's Lamp", "Widow Ames", 2, 15,
                 "Low beams, a peat fire and a lamp in every window. The widow keeps",
                 "the rooms clean and the doors barred after the dusk bell."],
    "TEMPLE1.TXT": ["Chapel of the Silent Bell", "Mother Isolde Varne", "F", 2,
                    1, 2, 3, 4, 5, 6],
    "TEMPLE1.DSC": [
        "Candles burn beneath an empty bell-frame. Mother Isolde lays a cool",
        "hand on your brow and asks what ails you, and for an offering.",
    ],
    "TSHOP1.TXT": ["Drovers' Yard", "Col Haskett", "S", "K"],
    "TSHOP1.DSC": [
        "Mules, ropes and crampons. For boats, Col says, go down to Saltreach",
        "and count your fingers after shaking hands.",
    ],
    "WHORES1.TXT": ["The Velvet Lantern", "Madam Sorrel",
                    "Lisette", "Sings old ballads by the fire and laughs at yours.",
                    60, 72, "F", 27,
                    "Corwin", "A former drover with kind eyes and a poet's tongue.",
                    75, 81, "M", 31,
                    "Maude", "Has seen better decades, and tells you about each one.",
                    15, 18, "F", 52],
    "WHORES1.DSC": [
        "A red lamp hangs over a door on the back lane, and music leaks out",
        "from behind heavy curtains.",
    ],
    # Saltreach
    "WSHOP2.TXT": ["Harpoon and Hook", "Dagny Salt", 20, 40, 52, 60, 70, 80, 90, 250],
    "WSHOP2.DSC": [
        "Whaling irons and cutlasses, and in a locked case behind the counter a",
        "warden's hammer that Dagny swears was pulled from the loch.",
    ],
    "ASHOP2.TXT": ["The Net Loft", "Ivo Breck", 30, 50, 60, 63, 70, 80, 90, 220],
    "ASHOP2.DSC": [
        "Mail coats hang drying like nets. In the corner, a grey mantle that",
        "seems to move on its own is not for sale, or not cheaply.",
    ],
    "ALCHEMY2.TXT": ["The Brine Apothecary", "Sister Hesk", 1, 2, 3, 4, 5, 6],
    "INN2.TXT": ["The Tarred Rope", "Jorry Fenn", 1, 8,
                 "A smoky taproom full of fishermen who stop talking when you come in.",
                 "The beds are damp and the ale is strong."],
    "TEMPLE2.TXT": ["The Drowned Bell Chapel", "Brother Caddan", "M", 3, 1, 3, 5, 6],
    "TEMPLE2.DSC": [
        "The chapel stands on stilts above the tide line. Brother Caddan rings",
        "a handbell over your head and mutters the old words.",
    ],
    "TSHOP2.TXT": ["Wayfinders' Yard of Saltreach", "Tam Orrick", "B", "K", "S"],
    "TSHOP2.DSC": [
        "Coracles stacked like turtle shells, coils of rope, iron spikes and a",
        "pair of fen stilts taller than a man. Tam talks prices with his hands.",
    ],
    "WHORES2.TXT": ["The Mermaid's Rest", "Auntie Brine",
                    "Nell", "Smells of salt and lavender; knows every sailor's song.",
                    40, 55, "F", 24,
                    "Ruan", "A smuggler's son with a gold earring and fast hands.",
                    90, 93, "M", 29],
}


def town_lines(town):
    """The five header lines and the description. The description ends at the
    first empty line, so a paragraph break is a line holding one blank."""
    name, population, elevation, mayor, alignment, description = town
    return [name, population, elevation, mayor, alignment] + \
        [line or " " for line in text_block(description)]


# --------------------------------------------------------------------------
# The small end-to-end test scenario

def write_demo(base):
    write_lines(base, "GAME.CFG", [
        "; Wayfarer door configuration: one setting a line, the key first.",
        "; Add a line DROPFILE <directory> when the BBS writes the drop file",
        "; elsewhere; without it the drop file is read from the game directory.",
        "; A blank line ends the file, so keep none between the settings.",
        "BBS The Lamplit Board",
        "SYSOP Sysop",
        "SCORE SCORES.ANS",
        "HALL HALLFAME.ANS",
        "USERS 25",
        "MAXTIME 60",
        "DELDAYS 30",
        "DROPTYPE 1",
        "WHORES no",
    ])
    write_lines(base, "SCENARIO.CTL", [
        "; The Silent Bells of Eskarth, a world for the Wayfarer engine",
        "GNAME The Silent Bells of Eskarth",
        "GCREATOR Oriel Vantasse",
        "GHEAL Mossbalm Draught",
        "GINN The Lamplit Rest",
        "GTEMPLE Chapel of the Quiet Bell",
        "GMED Herbwife's Stall",
        "GARMORY The Ironmonger",
        "GWEAPONS The Bladewright",
        "GTRANSPORT Wayfinders' Yard",
        "GWHORE The Velvet Lantern",
        "STARTX %d" % DEMO_START[0],
        "STARTY %d" % DEMO_START[1],
        "GCOLOR GREEN",
        "GSHADE WHITE",
    ])
    write_lines(base, "ALIGNMNT.STS", alignment_lines(DEMO_ALIGNMENTS))
    write_lines(base, "ARMOR.STS", armor_lines(DEMO_ARMOR))
    write_lines(base, "WEAPON.STS", weapon_lines(DEMO_WEAPONS))
    write_lines(base, "AILMENT.STS", ailment_lines(DEMO_AILMENTS))
    write_lines(base, "EXPER.STS", experience_lines(DEMO_EXPERIENCE))
    write_lines(base, "FIGHTER.MTX", fighter_lines(demo_to_hit))

    write_bytes(base, "WELCOME.ANS", welcome_screen())
    write_bytes(base, "CREDITS.ANS", credits_screen())
    write_bytes(base, "DEATH.ANS", death_screen())
    write_lines(base, "WELCOME.TXT", text_block(WELCOME_TXT))
    write_lines(base, "HISTORY.TXT", paged(HISTORY_TXT))
    write_lines(base, "SCENARIO.TXT", paged(SCENARIO_TXT))
    write_lines(base, "RULES.TXT", paged(RULES_TXT))

    write_lines(base, "TERRAIN1.ASC", DEMO_MAP)
    write_lines(base, "TERRAIN1.MSK", mask_lines(DEMO_MAP, DEMO_MASK_CODES))
    write_lines(base, "TERRAIN1.STS", terrain_lines(DEMO_TERRAIN))
    write_lines(base, "TRANS1.STS", transport_lines(DEMO_TRANSPORTS))

    for number, town in DEMO_TOWNS.items():
        write_lines(base, "TERRAIN1/TOWN%d.TXT" % number, town_lines(town))
    for name, lines in DEMO_ESTABLISHMENTS.items():
        write_lines(base, "TERRAIN1/" + name, lines)

    # The wandering monsters (T1M1 to T1M20) are built from scenario/src/monsters
    # with wayfarer-scenario; only their pictures are drawn here.
    for name, picture in MONSTER_PICTURES.items():
        write_bytes(base, "ANSIS/" + name, picture())

    # The dungeon monsters (TERRAIN1/D1M1 to D1M20) are built from
    # scenario/src/monsters too; the levels, traps and the pit's screen are here.
    write_barrow(base)

    write_bytes(base, "TERRAIN1/USER/.keep", b"")
    write_quest(base)


def main():
    write_demo(DEMO)
    print("wrote", os.path.relpath(DEMO, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
