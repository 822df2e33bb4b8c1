"""Section 9: the history window on a journal of 100,000 runs (bench/historyopen)."""
from .common import fail, log
from .figures import Figure
from .processes import measure


class HistoryWindow:
    """Needs no site and no engine: --only-history runs this alone."""

    HISTORY_RUNS = 100_000

    def measure_history(self):
        n = self.runs(5)
        log(f"== the history window opened {n} times on {self.HISTORY_RUNS} runs")
        program = self.binary("bench", "historyopen")
        run = measure([program, str(n), str(self.HISTORY_RUNS)], self.env, getattr(self, "keep", set()),
                      cwd=self.work)
        if run.rc != 0:
            log(run.stderr[-2000:])
            fail("historyopen failed")
        self.history = {}
        for line in run.stdout.splitlines():
            name, value = line.split()
            self.history.setdefault(name, []).append(float(value))

    def report_history(self):
        t = self.table
        t.section(f"9. The history window on a journal of {self.HISTORY_RUNS:,} runs "
                  "(bench/historyopen, offscreen, a new window each run)")
        f = lambda key: Figure(self.history.get(key, []), "ms")
        opened = f("open-ms")
        t.add("Window constructed → its table's first paint, with rows", opened.text(),
              target="≤ 300 ms", met=opened.ok and opened.median <= 300)
        first = self.history.get("open-ms", [None])[0]
        t.add("… the first opening of the run", "n/a" if first is None else f"{first:.1f} ms")
        rows = self.history.get("rows-read", [])
        t.add("… rows read for it (one page; the rest as the table scrolls)",
              f"{rows[0]:.0f}" if rows else "n/a")
        t.add("A word searched (« contact 42 », a contact's name, every run looked at) → repaint",
              f("search-ms").text())
        t.add("… a word with an accent (« RELEVÉ », a document's name; each letter's cases looked for)",
              f("search-accent-ms").text())
        t.add("One result chosen (« échec ») → repaint", f("outcome-ms").text())
        t.add(f"The journal of {self.HISTORY_RUNS:,} runs written, one transaction", f("build-ms").text())
