#!/usr/bin/env python3
"""Checks a scenario directory the way the game reads it.

    python3 tools/check_scenario.py scenario/demo [tests/fixtures/e2e ...]

Every file is read as the program reads it (lines ended by CR LF or a lone
LF, numbers that must fill their line, tables that end at an empty name line or after 20 rows),
and the result is checked against the limits of the formats and against
what makes a playable world: the start cell can be entered on foot, no
transport reaches the edge of the map, every map character has a terrain
type, the screens fit above the key prompt. Prints one line per problem and
exits 1 when there is any.
"""

import os
import re
import sys
from collections import deque

problems = []


def problem(where, text):
    problems.append("%s: %s" % (where, text))


# --------------------------------------------------------------------------
# The program's line readers


class TextFile:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def at_end(self):
        return self.pos >= len(self.data)

    def read_line(self):
        """A line up to CR LF or LF; a CR followed by anything else loses both."""
        out = bytearray()
        while self.pos < len(self.data):
            b = self.data[self.pos]
            self.pos += 1
            if b == 10:
                break
            if b == 13:
                if self.pos >= len(self.data):
                    break
                nxt = self.data[self.pos]
                self.pos += 1
                if nxt == 10:
                    break
                continue
            if len(out) < 255:
                out.append(b)
        return bytes(out)

    def read_char(self):
        if self.pos >= len(self.data):
            return None
        b = self.data[self.pos]
        self.pos += 1
        if b in (10, 13):
            # an empty line reads as 13 and the line after it is dropped too
            if b == 13 and self.pos < len(self.data):
                self.pos += 1
            b = 13
        # drop the rest of the line, up to and including CR LF or LF
        while self.pos < len(self.data):
            c = self.data[self.pos]
            self.pos += 1
            if c == 10:
                break
            if c == 13:
                if self.pos < len(self.data):
                    nxt = self.data[self.pos]
                    self.pos += 1
                    if nxt == 10:
                        break
        return b


WHOLE = re.compile(rb"^ *([+-]?[0-9]+|\$[0-9A-Fa-f]+)$")
REAL = re.compile(rb"^ *[+-]?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?$")


def to_whole(line):
    """Whole number, or None when the line does not convert (the game reads 0)."""
    m = WHOLE.match(line[:128])
    if not m:
        return None
    text = m.group(1)
    if text.startswith(b"$"):
        return int(text[1:], 16)
    return int(text)


def to_real(line):
    m = REAL.match(line[:128])
    return float(line.strip()) if m else None


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def find(base, name):
    """A file name matched without regard to case, as DOS does."""
    parts = name.replace("\\", "/").split("/")
    cur = base
    for part in parts:
        if not os.path.isdir(cur):
            return None
        hit = None
        for entry in os.listdir(cur):
            if entry == part:
                hit = entry
                break
            if entry.lower() == part.lower() and hit is None:
                hit = entry
        if hit is None:
            return None
        cur = os.path.join(cur, hit)
    return cur


def check_line_ends(where, data):
    for i, b in enumerate(data):
        if b == 13 and (i + 1 >= len(data) or data[i + 1] != 10):
            problem(where, "CR without LF at byte %d" % i)
            return
    if data and not data.endswith(b"\n"):
        problem(where, "last line has no line end")


def lines_of(data):
    text = data[:-1] if data.endswith(b"\n") else data
    return [line[:-1] if line.endswith(b"\r") else line for line in text.split(b"\n")] \
        if text else []


# --------------------------------------------------------------------------
# GAME.CFG and SCENARIO.CTL

CFG_KEYS = ["BBS", "SYSOP", "DROPFILE", "SCORE", "HALL", "USERS", "MAXTIME", "DELDAYS",
            "DROPTYPE", "WHORES"]
CTL_KEYS = ["GNAME", "GCREATOR", "GHEAL", "GINN", "GTEMPLE", "GMED", "GARMORY", "GWEAPONS",
            "GTRANSPORT", "GWHORE", "STARTX", "STARTY", "GCOLOR", "GSHADE"]
COLOR_WORDS = [("WHITE", 7), ("BLUE", 1), ("RED", 4), ("GREEN", 2), ("MAGENTA", 5)]


def read_settings(where, data, keys, stop_on_bad_start=False):
    """Settings as the game reads them; also reports key lines it never reads."""
    f = TextFile(data)
    values = {}
    while True:
        line = f.read_line()
        if not line:
            break
        for key in keys:
            if line[:len(key)].upper() == key.encode():
                blank = line.find(b" ")
                values[key] = line[blank + 1:].rstrip(b" \t") if blank >= 0 else b""
                if stop_on_bad_start and key in ("STARTX", "STARTY") and \
                        to_whole(values[key]) is None:
                    problem(where, "%s does not convert; the rest is not read" % key)
                    return values
    # anything that looks like a setting after the first empty line is lost
    rest = data[f.pos:]
    for line in lines_of(rest):
        for key in keys:
            if line[:len(key)].upper() == key.encode():
                problem(where, "setting %r after an empty line is never read" % line)
    return values


def check_game_cfg(base, expect_users=None):
    path = find(base, "GAME.CFG")
    if not path:
        problem(base, "GAME.CFG missing")
        return
    data = read_file(path)
    check_line_ends("GAME.CFG", data)
    v = read_settings("GAME.CFG", data, CFG_KEYS)
    for key in ["BBS", "SYSOP", "SCORE", "HALL", "USERS", "MAXTIME", "DELDAYS", "DROPTYPE",
                "WHORES"]:
        if key not in v:
            problem("GAME.CFG", "no %s setting" % key)
    for key in ["USERS", "MAXTIME", "DELDAYS", "DROPTYPE"]:
        if key in v and to_whole(v[key]) is None:
            problem("GAME.CFG", "%s %r is not a number" % (key, v[key]))
    for key, low in [("USERS", 1), ("MAXTIME", 0)]:
        if key in v and to_whole(v[key]) is not None and not low <= to_whole(v[key]) <= 32767:
            problem("GAME.CFG", "%s must be from %d to 32767" % (key, low))
    if "DROPTYPE" in v and to_whole(v["DROPTYPE"]) not in (1, 2, 3, 4, 5):
        problem("GAME.CFG", "DROPTYPE must be 1 to 5")
    if expect_users is not None and "USERS" in v and to_whole(v["USERS"]) != expect_users:
        problem("GAME.CFG", "USERS is %r, expected %d" % (v["USERS"], expect_users))
    if "DROPFILE" in v and v["DROPFILE"].strip():
        problem("GAME.CFG", "DROPFILE should be empty or absent for a bundled scenario")
    for key, width in [("BBS", 61), ("SYSOP", 61), ("SCORE", 127), ("HALL", 127)]:
        if key in v and len(v[key]) > width:
            problem("GAME.CFG", "%s longer than %d" % (key, width))
    if "WHORES" in v and b"YES" in v["WHORES"].upper():
        problem("GAME.CFG", "WHORES is on")


def check_scenario_ctl(base):
    path = find(base, "SCENARIO.CTL")
    if not path:
        problem(base, "SCENARIO.CTL missing")
        return None
    data = read_file(path)
    check_line_ends("SCENARIO.CTL", data)
    v = read_settings("SCENARIO.CTL", data, CTL_KEYS, stop_on_bad_start=True)
    for key in CTL_KEYS:
        if key not in v:
            problem("SCENARIO.CTL", "no %s setting" % key)
    widths = {"GNAME": 127, "GCREATOR": 61, "GHEAL": 51}
    for key in CTL_KEYS[:10]:
        if key in v and len(v[key]) > widths.get(key, 61):
            problem("SCENARIO.CTL", "%s longer than its field" % key)
    for key in ["GCOLOR", "GSHADE"]:
        if key in v and not any(v[key][:len(w)].upper() == w.encode() for w, _ in COLOR_WORDS):
            problem("SCENARIO.CTL", "%s %r is no colour word" % (key, v[key]))
    start = None
    if "STARTX" in v and "STARTY" in v:
        x, y = to_whole(v["STARTX"]), to_whole(v["STARTY"])
        if x is None or y is None:
            problem("SCENARIO.CTL", "start position does not convert")
        else:
            start = (x, y)
    return start, v


# --------------------------------------------------------------------------
# Rule tables


def load_rows(where, data, layout, end_field, width_fields):
    """Rows of a row file: layout is a list of (field, kind); the table ends at
    an empty name (or title) line, after a row whose end_field is empty, after
    20 rows or at the end of the file."""
    f = TextFile(data)
    rows = []
    while len(rows) < 20:
        row = {}
        raw = {}
        notes = []
        dropped = False
        for field, kind in layout:
            if kind == "char":
                b = f.read_char()
                raw[field] = b"" if b is None else bytes([b])
                row[field] = b
                if b == 13:
                    problem(where, "row %d: empty letter line eats the next line" %
                            (len(rows) + 1))
            else:
                line = f.read_line()
                raw[field] = line
                if kind == "text":
                    row[field] = line
                    if field in ("name", "title") and not line:
                        dropped = True
                        break
                elif kind == "int":
                    n = to_whole(line)
                    if n is None:
                        notes.append("row %d: %s line %r is not a number" %
                                     (len(rows) + 1, field, line))
                        n = 0
                    row[field] = n
                elif kind == "real":
                    n = to_real(line)
                    if n is None:
                        notes.append("row %d: %s line %r is not a real number" %
                                     (len(rows) + 1, field, line))
                        n = 0.0
                    row[field] = n
        if dropped:
            break
        for note in notes:
            problem(where, note)
        rows.append(row)
        for field, width in width_fields:
            if len(row[field]) > width:
                problem(where, "row %d: %s longer than %d characters" %
                        (len(rows), field, width))
        if end_field and not raw[end_field]:
            break
    leftover = data[f.pos:]
    if any(lines_of(leftover)):
        problem(where, "%d bytes after the table are never read" % len(leftover))
    return rows


def check_tables(base, demo):
    tables = {}
    specs = {
        "ALIGNMNT.STS": ([("name", "text"), ("value", "int")], "value", [("name", 30)]),
        "ARMOR.STS": ([("code", "int"), ("name", "text"), ("armor_class", "int"),
                       ("price", "int")], "price", [("name", 30)]),
        "WEAPON.STS": ([("code", "int"), ("name", "text"), ("base_damage", "int"),
                        ("hit_dice", "int"), ("price", "int"), ("letter", "char"),
                        ("number", "int")], "number", [("name", 30)]),
        "AILMENT.STS": ([("code", "int"), ("name", "text"), ("number", "int"),
                         ("remedy_name", "text"), ("damage_per_move", "real"),
                         ("cure_cost", "int")], "cure_cost",
                        [("name", 30), ("remedy_name", 30)]),
        "EXPER.STS": ([("threshold", "int"), ("title", "text")], None, [("title", 25)]),
    }
    for name, (layout, end_field, widths) in specs.items():
        path = find(base, name)
        if not path:
            problem(base, "%s missing" % name)
            continue
        data = read_file(path)
        check_line_ends(name, data)
        tables[name] = load_rows(name, data, layout, end_field, widths)

    al = tables.get("ALIGNMNT.STS", [])
    if not al:
        problem("ALIGNMNT.STS", "no alignments")
    if demo and not 4 <= len(al) <= 5:
        problem("ALIGNMNT.STS", "%d alignments, expected 4 or 5" % len(al))

    for name in ["ARMOR.STS", "WEAPON.STS"]:
        rows = tables.get(name, [])
        codes = [r["code"] for r in rows]
        if len(set(codes)) != len(codes):
            problem(name, "duplicate codes %s" % codes)
        normal = [c for c in codes if c < 200]
        special = [c for c in codes if c >= 200]
        for c in normal:
            if c % 10 or c < 0:
                problem(name, "code %d is no multiple of 10" % c)
        if demo and (len(normal) < 4 or not special):
            problem(name, "expected several types below 200 and one of 200 or more")
        for r in rows:
            if r["price"] < 0:
                problem(name, "negative price")
    for r in tables.get("ARMOR.STS", []):
        if not 1 <= r["armor_class"] <= 20:
            problem("ARMOR.STS", "%s: armour class %d outside 1..20" % (r["name"],
                                                                        r["armor_class"]))
    for r in tables.get("WEAPON.STS", []):
        if r["base_damage"] < 0 or r["hit_dice"] < 1:
            problem("WEAPON.STS", "%s: odd damage figures" % r["name"])

    ail = tables.get("AILMENT.STS", [])
    kinds = {r["code"] for r in ail}
    if not {1, 2, 3} <= kinds:
        problem("AILMENT.STS", "kinds present %s, expected poison, sickness and curse" %
                sorted(kinds))
    for r in ail:
        if r["code"] not in (1, 2, 3):
            problem("AILMENT.STS", "%s: code %d shows no health text" % (r["name"], r["code"]))
        if not r["remedy_name"]:
            problem("AILMENT.STS", "%s: no remedy name" % r["name"])
        if r["damage_per_move"] <= 0 or r["cure_cost"] <= 0:
            problem("AILMENT.STS", "%s: damage and cost must be above 0" % r["name"])
    if demo and not any(r["damage_per_move"] != int(r["damage_per_move"]) for r in ail):
        problem("AILMENT.STS", "no fractional damage per move")

    ex = tables.get("EXPER.STS", [])
    if demo and len(ex) != 20:
        problem("EXPER.STS", "%d levels, expected 20" % len(ex))
    for a, b in zip(ex, ex[1:]):
        if b["threshold"] <= a["threshold"]:
            problem("EXPER.STS", "thresholds do not rise at %r" % b["title"])

    path = find(base, "FIGHTER.MTX")
    if not path:
        problem(base, "FIGHTER.MTX missing")
    else:
        data = read_file(path)
        check_line_ends("FIGHTER.MTX", data)
        f = TextFile(data)
        matrix = {}
        for i in range(20):
            line = f.read_line()[:128]
            armor_class = 20 - i
            parts = line.split(b" ")
            if len(parts) != 12:
                problem("FIGHTER.MTX", "line %d has %d numbers" % (i + 1, len(parts)))
            for rank, part in enumerate(parts[:12], start=1):
                n = to_whole(part)
                if n is None:
                    problem("FIGHTER.MTX", "line %d: %r is no number" % (i + 1, part))
                    n = 0
                if not 1 <= n <= 20:
                    problem("FIGHTER.MTX", "line %d: %d outside 1..20" % (i + 1, n))
                matrix[(rank, armor_class)] = n
        if not f.at_end():
            problem("FIGHTER.MTX", "lines after the 20th are never read")
        if len(matrix) == 240:
            for rank in range(1, 13):
                for ac in range(1, 20):
                    if matrix[(rank, ac + 1)] < matrix[(rank, ac)]:
                        problem("FIGHTER.MTX", "armour class %d easier to hit than %d" %
                                (ac + 1, ac))
            for ac in range(1, 21):
                for rank in range(1, 12):
                    if matrix[(rank + 1, ac)] > matrix[(rank, ac)]:
                        problem("FIGHTER.MTX", "rank %d hits worse than %d" % (rank + 1, rank))
    return tables


# --------------------------------------------------------------------------
# Terrain


def read_grid_lines(data, limit=24):
    f = TextFile(data)
    lines = []
    while len(lines) < limit:
        line = f.read_line()
        if not line:
            break
        lines.append(line[:128])
    return lines, data[f.pos:]


def check_terrain(base, start, demo):
    out = {}
    map_path = find(base, "TERRAIN1.ASC")
    if not map_path:
        problem(base, "TERRAIN1.ASC missing")
        return
    data = read_file(map_path)
    check_line_ends("TERRAIN1.ASC", data)
    rows, rest = read_grid_lines(data)
    if any(lines_of(rest)):
        problem("TERRAIN1.ASC", "lines after the map are never read")
    if len(rows) > 24:
        problem("TERRAIN1.ASC", "more than 24 lines")
    if demo and len(rows) < 23:
        problem("TERRAIN1.ASC", "%d map lines; the demo should fill the screen" % len(rows))
    if len(rows) >= 24:
        problem("TERRAIN1.ASC", "24 lines put the prompt on row 25, where a line break scrolls")
    for i, r in enumerate(rows, start=1):
        if len(r) > 80:
            problem("TERRAIN1.ASC", "line %d longer than 80" % i)
        if len(r) >= 80:
            problem("TERRAIN1.ASC", "line %d reaches column 80 (terminals may wrap)" % i)
    widths = {len(r) for r in rows}
    if len(widths) != 1:
        problem("TERRAIN1.ASC", "lines of different lengths %s" % sorted(widths))

    mask_path = find(base, "TERRAIN1.MSK")
    mask = []
    if not mask_path:
        problem(base, "TERRAIN1.MSK missing")
    else:
        mdata = read_file(mask_path)
        check_line_ends("TERRAIN1.MSK", mdata)
        mask, mrest = read_grid_lines(mdata)
        if any(lines_of(mrest)):
            problem("TERRAIN1.MSK", "lines after the mask are never read")
        if [len(m) for m in mask] != [len(r) for r in rows]:
            problem("TERRAIN1.MSK", "not the shape of the map")

    sts_path = find(base, "TERRAIN1.STS")
    types = []
    if not sts_path:
        problem(base, "TERRAIN1.STS missing")
    else:
        sdata = read_file(sts_path)
        check_line_ends("TERRAIN1.STS", sdata)
        types = load_rows("TERRAIN1.STS", sdata, [("name", "text"), ("map_char", "char"),
                                                  ("display_char", "int"), ("color", "int")],
                          None, [("name", 30)])
        # the terrain table holds up to 30 rows; load_rows stops at 20
        if len(types) == 20:
            problem("TERRAIN1.STS", "20 or more rows: check the rest by hand")
        chars = [t["map_char"] for t in types]
        if len(set(chars)) != len(chars):
            problem("TERRAIN1.STS", "duplicate map characters")
        for t in types:
            d = t["display_char"]
            if not 32 <= d <= 255 or d == 127 or d == 234:
                problem("TERRAIN1.STS", "%s: display character %d" % (t["name"], d))
            if not 0 <= t["color"] <= 127:
                problem("TERRAIN1.STS", "%s: colour %d outside 0..127" % (t["name"], t["color"]))
            fg = t["color"] % 8
            bg = t["color"] // 16
            if fg == bg and t["color"] % 16 < 8:
                problem("TERRAIN1.STS", "%s: invisible, foreground equals background" % t["name"])
    claimed = {t["map_char"] for t in types}
    for y, r in enumerate(rows, start=1):
        for x, ch in enumerate(r, start=1):
            if ch not in claimed:
                problem("TERRAIN1.ASC", "(%d,%d) %r has no terrain type" % (x, y, chr(ch)))

    tr_path = find(base, "TRANS1.STS")
    transports = []
    if not tr_path:
        problem(base, "TRANS1.STS missing")
    else:
        tdata = read_file(tr_path)
        check_line_ends("TRANS1.STS", tdata)
        transports = load_rows("TRANS1.STS", tdata, [("code", "char"), ("name", "text"),
                                                     ("terrain_chars", "text"), ("price", "int")],
                               None, [("name", 25), ("terrain_chars", 25)])
        codes = [t["code"] for t in transports]
        if ord("0") not in codes:
            problem("TRANS1.STS", "no transport with code '0' (every new character's)")
        if len(set(codes)) != len(codes):
            problem("TRANS1.STS", "duplicate codes")
        if len(transports) < 3:
            problem("TRANS1.STS", "fewer than three transports")
        for t in transports:
            for ch in t["terrain_chars"]:
                if ch not in claimed:
                    problem("TRANS1.STS", "%s enters %r, which no terrain type has" %
                            (t["name"].decode("cp437"), chr(ch)))

    # movement
    height = len(rows)

    def cell(x, y):
        if 1 <= y <= height and 1 <= x <= len(rows[y - 1]):
            return rows[y - 1][x - 1]
        return 0

    def mask_at(x, y):
        if 1 <= y <= len(mask) and 1 <= x <= len(mask[y - 1]):
            return mask[y - 1][x - 1]
        return 0

    def reach(allowed):
        def ok(x, y):
            return cell(x, y) in allowed
        seen = {start}
        todo = deque([start])
        while todo:
            x, y = todo.popleft()
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if not dx and not dy:
                        continue
                    t = (x + dx, y + dy)
                    if t in seen or not ok(*t):
                        continue
                    if dx and dy and not ok(x, y + dy) and not ok(x + dx, y):
                        continue
                    seen.add(t)
                    todo.append(t)
        return seen

    by_code = {chr(t["code"]): set(t["terrain_chars"]) for t in transports}
    every = set().union(*by_code.values()) if by_code else set()
    for y in range(1, height + 1):
        for x in range(1, len(rows[y - 1]) + 1):
            edge = y in (1, height) or x in (1, len(rows[y - 1]))
            if edge and cell(x, y) in every:
                problem("TERRAIN1.ASC", "edge cell (%d,%d) can be entered" % (x, y))
    if start is None:
        return out
    foot = by_code.get("0", set())
    if cell(*start) not in foot:
        problem("SCENARIO.CTL", "start %s is not walkable (%r)" % (start, chr(cell(*start) or 32)))
        return out
    walk = reach(foot)
    out["walk"] = walk
    out["all"] = reach(every)
    out["each"] = {code: reach(foot | chars) for code, chars in by_code.items()}
    out["rows"] = rows
    out["mask"] = mask
    out["mask_at"] = mask_at
    out["transport_codes"] = {t["code"] for t in transports}
    for code, area in out["each"].items():
        if code != "0" and len(area) <= len(walk):
            problem("TRANS1.STS", "transport %s opens nothing on foot's map" % code)
    # every mask code other than '.' must be reachable with some transport
    for y in range(1, len(mask) + 1):
        for x in range(1, len(mask[y - 1]) + 1):
            m = mask_at(x, y)
            if m != ord(".") and m != ord(" "):
                if (x, y) not in out["all"]:
                    problem("TERRAIN1.MSK", "code %r at (%d,%d) cannot be reached" %
                            (chr(m), x, y))
    return out


# --------------------------------------------------------------------------
# Screens


class AnsiScreen:
    def __init__(self):
        self.cells = {}
        self.x, self.y = 1, 1
        self.fg, self.bg, self.bright = 7, 0, False
        self.max_row = 0
        self.wrapped = False

    def feed(self, data):
        i = 0
        ansi_to_pc = [0, 4, 2, 6, 1, 5, 3, 7]
        while i < len(data):
            b = data[i]
            if b == 27 and i + 1 < len(data) and data[i + 1] == ord("["):
                j = i + 2
                while j < len(data) and not (64 <= data[j] <= 126):
                    j += 1
                params = data[i + 2:j].decode("ascii")
                cmd = chr(data[j])
                nums = [int(p) if p else 0 for p in params.split(";")] if params else []
                if cmd == "m":
                    for n in nums or [0]:
                        if n == 0:
                            self.fg, self.bg, self.bright = 7, 0, False
                        elif n == 1:
                            self.bright = True
                        elif 30 <= n <= 37:
                            self.fg = ansi_to_pc[n - 30]
                        elif 40 <= n <= 47:
                            self.bg = ansi_to_pc[n - 40]
                elif cmd == "J":
                    self.cells = {}
                elif cmd in "Hf":
                    self.y = nums[0] if nums and nums[0] else 1
                    self.x = nums[1] if len(nums) > 1 and nums[1] else 1
                else:
                    raise ValueError("unexpected sequence ESC[%s%s" % (params, cmd))
                i = j + 1
                continue
            if b == 13:
                self.x = 1
            elif b == 10:
                self.y += 1
            elif b < 32 or b == 127:
                raise ValueError("control byte %d" % b)
            else:
                if self.x > 80:
                    self.wrapped = True
                self.cells[(self.x, self.y)] = (b, self.fg, self.bright, self.bg)
                self.max_row = max(self.max_row, self.y)
                if self.x >= 80:
                    self.wrapped = True
                self.x += 1
            i += 1

    def text(self, x, y, n):
        return bytes(self.cells.get((x + i, y), (32,))[0] for i in range(n)).decode("cp437")


def check_ansi(base, name, demo, version_bar=False):
    path = find(base, name)
    if not path:
        problem(base, "%s missing" % name)
        return
    data = read_file(path)
    if not data.startswith(b"\x1b[2J"):
        problem(name, "does not start with ESC[2J")
    screen = AnsiScreen()
    try:
        screen.feed(data)
    except ValueError as e:
        problem(name, str(e))
        return
    if screen.wrapped:
        problem(name, "writes in column 80 or beyond")
    if screen.max_row > 20:
        problem(name, "draws on row %d; rows 21 to 25 belong to the key prompt" % screen.max_row)
    if screen.y > 21:
        problem(name, "leaves the cursor on row %d" % screen.y)
    if demo:
        blocks = [b for b in data if 0xB0 <= b <= 0xDF]
        if len(blocks) < 50:
            problem(name, "hardly any block or box characters")
        colours = {(c[1], c[2], c[3]) for c in screen.cells.values()}
        if len(colours) < 5:
            problem(name, "hardly any colours")
    if version_bar:
        before = screen.text(50, 2, 8)
        if demo and before != "Version ":
            problem(name, "row 2 reads %r before column 58, expected 'Version '" % before)
        for x in range(57, 62):
            c = screen.cells.get((x, 2))
            if c is None or c[3] != 1 or c[0] != 32:
                problem(name, "(%d,2) is not a blank on blue for the version" % x)
    return screen


def check_text_screen(base, name, first_line=None, max_width=79):
    path = find(base, name)
    if not path:
        problem(base, "%s missing" % name)
        return
    data = read_file(path)
    check_line_ends(name, data)
    lines = lines_of(data)
    for i, line in enumerate(lines, start=1):
        if len(line) > max_width:
            problem(name, "line %d is %d characters long" % (i, len(line)))
        if any(b < 32 or b == 127 for b in line):
            problem(name, "line %d holds a control character" % i)
        if line.endswith(b" "):
            problem(name, "line %d ends in a blank" % i)
    if first_line is not None and (not lines or lines[0] != first_line.encode()):
        problem(name, "first line is not %r" % first_line)
    return lines


def check_relics(base, letters):
    for letter in letters:
        name = "TERRAIN1/I." + letter
        lines = check_text_screen(base, name)
        if lines is None:
            continue
        if not lines or not lines[0]:
            problem(name, "no relic name on the first line")
            continue
        if len(lines[0]) > 38:
            problem(name, "name longer than the 38 columns the profile has from column 42")
        shown = lines[:lines.index(b"")] if b"" in lines else lines
        if len(shown) > 8:
            problem(name, "more than one page of the text window (8 lines and the end)")


# --------------------------------------------------------------------------
# Towns and establishments

ESTABLISHMENT_KEYS = ["ASHOP", "ALCHEMY", "INN", "TEMPLE", "TSHOP", "WSHOP", "WHORES"]
MAX_LIST = 16  # entries A to P; 17 would be Q


def check_shown_text(where, lines, first_row):
    """Lines written from `first_row` down, then the key prompt two rows
    below the last: all of it must fit on the 25-row screen."""
    for i, line in enumerate(lines, start=1):
        if len(line) > 79:
            problem(where, "description line %d is %d characters long" % (i, len(line)))
        if any(b < 32 or b == 127 for b in line):
            problem(where, "description line %d holds a control character" % i)
    if first_row + len(lines) + 2 > 25:
        problem(where, "description of %d lines pushes the key prompt off the screen" %
                len(lines))


def description_of(f):
    out = []
    while True:
        line = f.read_line()
        if not line:
            return out
        out.append(line)


def check_towns(base, tables, world):
    if not world or "mask" not in world:
        return
    digits = sorted({chr(m - 0x20 + 0x30) for row in world["mask"] for m in row
                     if 0x21 <= m <= 0x29})
    aligns = len(tables.get("ALIGNMNT.STS", []))
    ailments = len(tables.get("AILMENT.STS", []))
    weapon_codes = {r["code"] for r in tables.get("WEAPON.STS", [])}
    armor_codes = {r["code"] for r in tables.get("ARMOR.STS", [])}
    transport_codes = world.get("transport_codes", set())

    def type_code(code):
        return code if code >= 200 else code // 10 * 10

    def name_line(where, what, line):
        if not line:
            problem(where, "no %s" % what)
        if len(line) > 50:
            problem(where, "%s longer than 50 characters" % what)

    def numbers(where, f, what):
        line = f.read_line()
        n = to_whole(line)
        if n is None:
            problem(where, "%s line %r is not a number" % (what, line))
            return 0
        return n

    def code_list(where, f, known, limit):
        count = 0
        while True:
            line = f.read_line()
            if not line:
                break
            n = to_whole(line)
            if n is None or n == 0 or not known(n):
                problem(where, "entry %r is dropped: no such row" % line)
                continue
            count += 1
        if count > limit:
            problem(where, "%d entries; only %d are listed" % (count, limit))
        if count == 0 and not where.startswith("TERRAIN1/ALCHEMY"):
            problem(where, "nothing on offer")

    for digit in digits:
        where = "TERRAIN1/TOWN%s.TXT" % digit
        path = find(base, where)
        if not path:
            problem(where, "missing: the town on the mask cannot be entered")
            continue
        data = read_file(path)
        check_line_ends(where, data)
        f = TextFile(data)
        name_line(where, "town name", f.read_line())
        numbers(where, f, "population")
        numbers(where, f, "elevation")
        name_line(where, "mayor", f.read_line())
        if not 1 <= numbers(where, f, "alignment") <= aligns:
            problem(where, "alignment outside the alignment table")
        check_shown_text(where, description_of(f), 8)
        present = []
        for key in ESTABLISHMENT_KEYS:
            est = "TERRAIN1/%s%s.TXT" % (key, digit)
            path = find(base, est)
            if not path:
                continue
            present.append(key)
            data = read_file(path)
            check_line_ends(est, data)
            f = TextFile(data)
            name_line(est, "name", f.read_line())
            name_line(est, "proprietor", f.read_line())
            if key == "WSHOP":
                code_list(est, f, lambda c: c > 0 and type_code(c) in weapon_codes, MAX_LIST)
            elif key == "ASHOP":
                code_list(est, f, lambda c: c > 0 and type_code(c) in armor_codes, MAX_LIST)
            elif key == "ALCHEMY":
                code_list(est, f, lambda k: 1 <= k <= ailments, MAX_LIST - 1)
            elif key == "TEMPLE":
                gender = f.read_line()
                if gender[:1] not in (b"F", b"M"):
                    problem(est, "gender line %r: neither F nor M" % gender)
                if not 1 <= numbers(est, f, "alignment") <= aligns:
                    problem(est, "alignment outside the alignment table")
                code_list(est, f, lambda k: 1 <= k <= ailments, MAX_LIST)
            elif key == "TSHOP":
                count = 0
                while True:
                    line = f.read_line()
                    if not line:
                        break
                    if line[0] not in transport_codes or line[:1] == b" ":
                        problem(est, "transport %r is not in TRANS1.STS" % line)
                    else:
                        count += 1
                if not 1 <= count <= MAX_LIST:
                    problem(est, "%d transports on offer" % count)
            elif key == "INN":
                if numbers(est, f, "quality") == 0:
                    problem(est, "quality 0 books no room")
                numbers(est, f, "cost")
                check_shown_text(est, description_of(f), 5)
            elif key == "WHORES":
                count = 0
                while True:
                    name = f.read_line()
                    if not name:
                        break
                    desc = f.read_line()
                    if len(name) > 25 or len(desc) > 70:
                        problem(est, "%r: name or description too long" % name)
                    numbers(est, f, "cost")
                    if not 1 <= numbers(est, f, "rating") <= 100:
                        problem(est, "%r: rating outside 1..100" % name)
                    f.read_line()
                    if numbers(est, f, "age") == 0:
                        problem(est, "%r: age 0 is not listed" % name)
                    count += 1
                if not 1 <= count <= MAX_LIST:
                    problem(est, "%d persons" % count)
            if key != "INN" and any(lines_of(data[f.pos:])):
                problem(est, "lines after the list are never read")
            dsc = find(base, "TERRAIN1/%s%s.DSC" % (key, digit))
            if dsc:
                ddata = read_file(dsc)
                check_line_ends(dsc, ddata)
                check_shown_text(dsc, description_of(TextFile(ddata)), 5)
        print("  town %s: %s" % (digit, ", ".join(present) or "no establishments"))


def check_dir(base):
    demo = os.path.basename(os.path.normpath(base)) == "demo"
    print("checking", base)
    before = len(problems)
    check_game_cfg(base, None if demo else 4)
    ctl = check_scenario_ctl(base)
    start = ctl[0] if ctl else None
    tables = check_tables(base, demo)
    world = check_terrain(base, start, demo)
    check_towns(base, tables, world)
    check_ansi(base, "WELCOME.ANS", demo)
    check_ansi(base, "CREDITS.ANS", demo, version_bar=demo)
    for name in ["HISTORY.TXT", "SCENARIO.TXT", "RULES.TXT", "WELCOME.TXT"]:
        check_text_screen(base, name)
    user = find(base, "TERRAIN1/USER")
    if not user or not os.path.isdir(user):
        problem(base, "TERRAIN1/USER missing")
    if demo:
        check_relics(base, "ABC")
        rules = read_file(find(base, "RULES.TXT") or os.devnull).decode("cp437")
        for word in ["7", "8", "9", "4", "6", "1", "2", "3", "arrow", "V ", "U ", "S ", "Q ",
                     "TOWNS", "DUNGEONS", "RELICS"]:
            if word not in rules:
                problem("RULES.TXT", "does not mention %r" % word)
    else:
        for name, first in [("WELCOME.ANS", "WELCOME-SCREEN"), ("CREDITS.ANS", "CREDITS-SCREEN")]:
            path = find(base, name)
            if path and first.encode() not in read_file(path):
                problem(name, "does not show %s" % first)
        for name, first in [("HISTORY.TXT", "HISTORY-TEXT"), ("SCENARIO.TXT", "SCENARIO-TEXT"),
                            ("RULES.TXT", "RULES-TEXT"), ("WELCOME.TXT", "WELCOME-TEXT")]:
            check_text_screen(base, name, first)
    if world and "walk" in world:
        print("  start %s, on foot %d cells, with everything %d" %
              (start, len(world["walk"]), len(world["all"])))
        for code, area in sorted(world["each"].items()):
            print("  foot + %s: %d cells" % (code, len(area)))
        mask_at = world["mask_at"]
        for y in range(1, len(world["mask"]) + 1):
            for x in range(1, len(world["mask"][y - 1]) + 1):
                m = mask_at(x, y)
                if m not in (ord("."), ord(" ")):
                    needs = "foot" if (x, y) in world["walk"] else ", ".join(
                        c for c, a in sorted(world["each"].items()) if (x, y) in a) or "?"
                    print("  mask %r at (%d,%d) on %r, reached by %s" %
                          (chr(m), x, y, chr(world["rows"][y - 1][x - 1]), needs))
    print("  %d problems" % (len(problems) - before))


def main(argv):
    dirs = argv[1:] or ["scenario/demo"]
    for d in dirs:
        check_dir(d)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
