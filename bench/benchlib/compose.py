"""Section 10: one fax composed of three documents (100 pages) and a cover page
(bench/composefax), against the plain send of section 1 when this run measured it."""
import os

from .common import SIZES, fail, log
from .figures import Figure, ratio_text
from .processes import measure

COMPOSE_MS = 500  # the composition, in a process that has composed nothing yet
COMPOSE_ADDED_MB = 50  # what it adds to the memory of the process that composes


class Composition:
    """Needs no site and no engine: --only-compose runs this alone."""

    def measure_compose(self):
        n = self.runs(5)
        log(f"== a fax composed of 3 documents and a cover page, {n} processes of 2 compositions")
        program = self.binary("bench", "composefax")
        keep = getattr(self, "keep", set())
        documents = os.path.join(self.work, "compose-documents")
        prepared = measure([program, "prepare", documents], self.env, keep)
        if prepared.rc != 0:
            log(prepared.stderr[-2000:])
            fail("composefax prepare failed")
        self.compose = {"cold-ms": [], "warm-ms": [], "cold-added-mb": [], "warm-added-mb": [],
                        "pages": [], "composed-pages": [], "composed-mb": []}
        for _ in range(n):
            run = measure([program, "compose", documents, "2"], self.env, keep)
            if run.rc != 0:
                log(run.stderr[-2000:])
                fail("composefax compose failed")
            seen = 0
            for line in run.stdout.splitlines():
                name, value = line.split()
                value = float(value)
                if name == "compose-ms":
                    seen += 1
                    self.compose["cold-ms" if seen == 1 else "warm-ms"].append(value)
                elif name == "added-mb":
                    self.compose["cold-added-mb" if seen == 1 else "warm-added-mb"].append(value)
                elif name in self.compose:
                    self.compose[name].append(value)
        self.compose_sizes = {name: os.path.getsize(os.path.join(documents, name))
                              for name in sorted(os.listdir(documents))}

    def report_compose(self):
        t = self.table
        c = self.compose
        pages = int(c["pages"][0]) if c["pages"] else 0
        composed = int(c["composed-pages"][0]) if c["composed-pages"] else 0
        sizes = ", ".join(f"{name} {size / 1e6:.1f} MB" for name, size in self.compose_sizes.items())
        t.section(f"10. One fax composed: 3 documents of {pages} pages in all ({sizes}) and a cover "
                  f"page, {composed} pages (bench/composefax, FaxComposer::compose with its checks)")
        plain = getattr(self, "sends", {}).get(SIZES[0][1])
        wall_floor = Figure([r.wall_ms for r in plain[0]], "ms") if plain else Figure([], "ms")
        pss_floor = Figure([r.peak_pss_mb for r in plain[2]], "MB") if plain else Figure([], "MB")
        cold = Figure(c["cold-ms"], "ms")
        t.add("Composition in a process that composed nothing yet (fonts, image plugin, qpdf loaded)",
              cold.text(), wall_floor.text(), ratio_text(cold, wall_floor, "ms"),
              f"≤ {COMPOSE_MS} ms", cold.ok and cold.median <= COMPOSE_MS)
        t.add("… the same again in that process", Figure(c["warm-ms"], "ms").text())
        added = Figure(c["cold-added-mb"], "MB")
        t.add("Memory it adds: peak RSS during it over the RSS before (the first of the process)",
              added.text(), pss_floor.text(), ratio_text(added, pss_floor, "MB"),
              f"≤ {COMPOSE_ADDED_MB} MB", added.ok and added.median <= COMPOSE_ADDED_MB)
        t.add("… the same again in that process", Figure(c["warm-added-mb"], "MB").text())
        t.add("The PDF the site gets", Figure(c["composed-mb"], "MB").text())
        if not plain:
            self.notes.append("Section 10's floor, the plain send of section 1 (wall time; peak PSS "
                              "of its tree), is shown when the same run measured it.")
