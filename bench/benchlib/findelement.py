"""Sections 3, 4 and 5, measured by bench/findelement: findElement on large pages, a
wait for a page that never comes, and the start-up."""
from .common import SIZES, fail, log
from .figures import Figure
from .processes import measure


class FindElementFigures:
    """Section 5's --send rows come from the sends of section 1 and the relay of section 2."""

    def measure_findelement(self):
        log("== findElement on 1,000, 10,000 and 100,000 elements")
        run = measure([self.findelement, "findelement", "1000", "10000", "100000"],
                      self.env, self.keep, cwd=self.work)
        if run.rc != 0:
            log(run.stderr[-2000:])
            fail("findelement failed")
        self.find = {}
        for line in run.stdout.splitlines():
            kind, size, *values = line.split()
            self.find[(kind, int(size))] = [float(v) for v in values]

    def report_findelement(self):
        t = self.table
        t.section("3. findElement, time per call; the only match is the last element "
                  "(the bridge's loop visits every element), then half-way (farthest from "
                  "both ends for the narrowed search)")
        rows = [("last", size) for size in (1000, 10000, 100000)] + [("middle", 100000)]
        for where, size in rows:
            for kind, what in (("first", "first call after each load"),
                               ("repeated", "repeated calls")):
                f = Figure(self.find.get((f"{where}-{kind}", size), []), "ms")
                label = f"{size:,} elements, match {'last' if where == 'last' else 'half-way'}, {what}"
                if where == "last" and size == 100000:
                    t.add(label, f.text(), target="≤ 50 ms", met=f.ok and f.median <= 50)
                else:
                    t.add(label, f.text())
        self.notes.append("findElement half-way through the page carries no target: it shows "
                          "where the narrowed search is slowest (the match's position is counted "
                          "by the engine there, beyond a short walk from both ends).")

    def measure_idle(self):
        n = self.runs(3)
        log(f"== {n} waits of 10 s for a page that never comes")
        run = measure([self.findelement, "idle-wait", "10", str(n)], self.env, self.keep, cwd=self.work)
        if run.rc != 0:
            log(run.stderr[-2000:])
            fail("idle-wait failed")
        self.idle = []
        for line in run.stdout.splitlines():
            _, wall, cpu = line.split()
            self.idle.append((float(wall), float(cpu)))

    def report_idle(self):
        share = Figure([cpu / wall * 100 for wall, cpu in self.idle], "% of one core")
        cpu = Figure([cpu for _, cpu in self.idle], "ms")
        wall = Figure([wall for wall, _ in self.idle], "ms")
        self.table.section("4. A 10 s wait for a page that never comes (waitForPage)")
        self.table.add("CPU of the program and its engine helpers", share.text(2),
                       target="< 1 % of one core", met=share.ok and share.median < 1)
        self.table.add("… CPU time over the wait", cpu.text())
        self.table.add("… length of the wait", wall.text())

    def measure_startup(self):
        n = self.runs(5)
        log(f"== {n} start-ups of the window")
        self.startups = []
        for _ in range(n):
            run = measure([self.findelement, "startup"], self.env, self.keep, cwd=self.work)
            if run.rc != 0:
                log(run.stderr[-2000:])
                fail("startup failed")
            marks = {}
            for line in run.stdout.splitlines():
                name, ns = line.split()
                marks[name] = (int(ns) - run.t0_ns) / 1e6
            self.startups.append(marks)

    def report_startup(self):
        t = self.table
        t.section("5. Start-up, from exec")
        f = lambda key: Figure([m.get(key) for m in self.startups], "ms")
        t.add("Window path: exec → main()", f("t-main").text())
        shown = f("t-window-shown")
        t.add("Window path: exec → window shown (first paint)", shown.text(),
              target="≤ 500 ms", met=shown.ok and shown.median <= 500)
        t.add("Window path: exec → engine ready (about:blank loaded, bridge answers)",
              f("t-engine-ready").text())
        if self.has_command_line:
            runs = self.sends[SIZES[0][1]][0]
            cli = Figure([r.timings.get("window-shown") for r in runs], "ms")
            t.add("--send path: exec → window-shown (--timings)", cli.text(),
                  target="≤ 500 ms", met=cli.ok and cli.median <= 500)
            t.add("--send path: exec → engine ready (first request reaches the site)",
                  Figure(self.engine_ready_cli, "ms").text())
