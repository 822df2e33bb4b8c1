"""Medians over runs, and the one table bench/run prints and publishes."""
import re
import statistics


class Figure:
    def __init__(self, values, unit):
        self.values = [v for v in values if v is not None]
        self.unit = unit

    @property
    def ok(self):
        return bool(self.values)

    @property
    def median(self):
        return statistics.median(self.values)

    def text(self, digits=None):
        if not self.values:
            return "n/a"
        if digits is None:
            digits = 0 if self.median >= 100 else 1 if self.median >= 10 else 2
        fmt = f"{{:.{digits}f}}"
        if len(self.values) == 1:
            return f"{fmt.format(self.median)} {self.unit}"
        return (f"{fmt.format(self.median)} {self.unit} "
                f"({fmt.format(min(self.values))}–{fmt.format(max(self.values))}, n={len(self.values)})")


class Table:
    def __init__(self):
        self.rows = []
        self.missed = []
        self.number = ""  # of the current section, for the list of missed targets
        self.parent = ""  # the last figure not starting with "…", which those rows detail

    def add(self, figure, ours, floor="—", ratio="—", target="—", met=None):
        verdict = "—" if met is None else ("yes" if met else "**NO**")
        if not figure.startswith("…"):
            self.parent = figure
        if met is False:
            name = f"{self.parent} {figure}" if figure.startswith("…") else figure
            self.missed.append(f"{self.number} {name}".strip())
        self.rows.append((figure, ours, floor, ratio, target, verdict))

    def section(self, title):
        m = re.match(r"(\d+)\.", title)
        self.number = m.group(0) if m else ""
        self.parent = ""
        self.rows.append((f"*{title}*", "", "", "", "", ""))

    def markdown(self):
        head = ("Figure", "Ours (median (min–max, n))", "Floor", "Ratio", "Target", "Met")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        for row in self.rows:
            lines.append("| " + " | ".join(row) + " |")
        return "\n".join(lines)


def ratio_text(ours, floor, unit):
    if not (ours.ok and floor.ok) or floor.median <= 0:
        return "—"
    diff = ours.median - floor.median
    return f"{ours.median / floor.median:.1f}× ({diff:+.0f} {unit})"
