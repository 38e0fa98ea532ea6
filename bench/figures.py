"""The line benchmarks' table: each figure of the door beside the floor's
from the same run, over several runs; the median of the runs with their
spread (lowest to highest), the ratio taken in each run and its median, and
the goal with met or missed. A ratio goal is judged on the median of the
runs' ratios, a goal in units on the median of the door's figures."""

import os
import statistics


def paired(values, bases):
    """The median of the ratios of measurements taken one after the other
    (the door's screen and then the floor's): what the machine does at
    the moment weighs on both of a pair, so a busy spell moves the ratio
    less than it moves either median."""
    return statistics.median(v / b for v, b in zip(values, bases) if b)


def number(value):
    if value is None:
        return "-"
    if value == 0:
        return "0"
    if abs(value) >= 1000:
        return "%.0f" % value
    return "%.3g" % value


def spread(values):
    values = [v for v in values if v is not None]
    if len(values) < 2:
        return ""
    return "%s-%s" % (number(min(values)), number(max(values)))


class Row:
    """One figure: the door's and the floor's value in each run.

    goal: ("at most", "under" or "at least" (in every run), limit) in the
    row's unit, ("ratio", limit) to the
    base, or None (shown for what it tells). The base is the floor unless
    `base` gives other values (e.g. the door without an option) and
    `base_name` says what they are. `ratios` gives each run's ratio where
    it is not the quotient of the two medians (e.g. the median of ratios
    of screens shown one after the other). A row with a goal, or marked
    `summary`, goes into the Markdown summary."""

    def __init__(self, label, unit, door, floor, goal=None, base=None, base_name="floor", ratios=None,
                 summary=False):
        self.label = label
        self.summary = summary
        self.given_ratios = ratios
        self.unit = unit
        self.door = door
        self.floor = floor
        self.goal = goal
        self.base = base if base is not None else floor
        self.base_name = base_name

    def ratios(self):
        if self.given_ratios is not None:
            return self.given_ratios
        return [dv / bv if bv else None for dv, bv in zip(self.door, self.base)]

    def verdict(self):
        if self.goal is None:
            return None
        kind, limit = self.goal
        if kind == "ratio":
            ratios = [r for r in self.ratios() if r is not None]
            return bool(ratios) and statistics.median(ratios) <= limit
        if kind == "under":
            return statistics.median(self.door) < limit
        if kind == "at least":
            return min(self.door) >= limit
        return statistics.median(self.door) <= limit

    def goal_text(self):
        if self.goal is None:
            return ""
        kind, limit = self.goal
        if kind == "ratio":
            return "<= %gx %s" % (limit, self.base_name)
        return ("%s %g %s" % ({"under": "<", "at least": ">="}.get(kind, "<="), limit, self.unit)).strip()


# Every table printed, for the summary in Markdown.
PRINTED = []

HEAD = "  %-40s %10s %-3s %-19s %10s %-3s %6s %-13s  %-18s %s"


def print_table(title, rows, loads):
    """Prints the rows; returns whether every goal among them is met."""
    PRINTED.append((title, rows, loads))
    print("\n%s: %d run%s, load %s (1-minute averages at each run's start, %d cores)" %
          (title, len(loads), "" if len(loads) == 1 else "s", " ".join("%.2f" % l for l in loads), os.cpu_count()))
    print(HEAD % ("", "door", "", "(spread)", "floor", "", "ratio", "(spread)", "goal", ""))
    all_met = True
    for row in rows:
        ratios = [r for r in row.ratios() if r is not None]
        ratio = number(statistics.median(ratios)) if ratios else "-"
        if ratios and row.base_name != "floor":
            ratio += "*"
        verdict = row.verdict()
        all_met &= verdict is not False
        floor = statistics.median(row.floor) if row.floor and None not in row.floor else None
        print(HEAD % (row.label, number(statistics.median(row.door)), row.unit[:3], spread(row.door),
                      number(floor), row.unit[:3] if floor is not None else "",
                      ratio, spread(ratios), row.goal_text(), {None: "", True: "met", False: "MISSED"}[verdict]))
    if any(row.base_name != "floor" for row in rows):
        print("  * a ratio to the door without the option, in the same run")
    return all_met


def print_markdown():
    """The goals of every table printed (and the rows marked for it), as a
    Markdown table: the README's."""
    print("\n| | figure | door | floor | ratio (spread) | goal | |")
    print("|---|---|---|---|---|---|---|")
    loads = []
    for title, rows, run_loads in PRINTED:
        if run_loads not in loads:
            loads.append(run_loads)
        heading = ""
        for row in rows:
            label = row.label.strip()
            if not row.label.startswith(" "):
                heading = label
            elif heading:
                label = heading + ": " + label
            if row.goal is None and not row.summary:
                continue
            ratios = [r for r in row.ratios() if r is not None]
            ratio = number(statistics.median(ratios)) if ratios else "-"
            if len(ratios) > 1:
                ratio += " (%s)" % spread(ratios)
            floor = statistics.median(row.floor) if row.floor and None not in row.floor else None
            print("| %s | %s | %s | %s | %s | %s | %s |" % (
                title, label, ("%s %s" % (number(statistics.median(row.door)), row.unit)).strip(),
                "-" if floor is None else ("%s %s" % (number(floor), row.unit)).strip(), ratio,
                row.goal_text(), {None: "", True: "met", False: "**missed**"}[row.verdict()]))
    print("\nThe load at each run's start (1-minute averages, %d cores): %s." %
          (os.cpu_count(), "; ".join(" ".join("%.2f" % x for x in run_loads) for run_loads in loads)))
