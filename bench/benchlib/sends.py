"""Sections 1, 6 and 8: whole sends of each size, exec to exit, on plain pages and on
pages as real sites make them, each against curl's exchange."""
from .common import PLAIN_WAIT_SECONDS, SIZES, log
from .figures import Figure, ratio_text

PLAIN_OVER_CURL_MS = 250  # a whole plain send, exec to exit, over curl's whole exchange


class Variant:
    """A site whose pages carry what real ones do, for the whole sends of section 8."""

    def __init__(self, key, label, options, wait_seconds, over_plain_ms):
        self.key = key
        self.label = label
        self.options = options
        self.wait_seconds = wait_seconds
        self.over_plain_ms = over_plain_ms  # target over the plain send, None: shown only
        self.runs = []   # our sends, in the rounds of the plain ones
        self.floor = []  # curl against the same site
        self.stopped = False


def page_variants():
    return [
        # The site's own style sheets and images, slow, the same on every page.
        Variant("heavy", "Slow assets (`--assets 20 --asset-ms 200`: 10 style sheets and "
                "10 images a page, 200 ms each)", ["--assets", "20", "--asset-ms", "200"],
                PLAIN_WAIT_SECONDS, 300),
        # A statistics pixel of another host that takes the connection and never
        # answers: a page that waits for it waits for the wait limit, hence 10 s.
        Variant("hanging-image", "Hanging third-party image (`--hanging-asset`, WaitSeconds=10)",
                ["--hanging-asset"], 10, 300),
        # The same as a synchronous script in the head: the page's parsing stops
        # on it, so no send can get past it; shown, no target.
        Variant("hanging-script", "Hanging third-party script in the head, shown only "
                "(`--hanging-asset=script`, WaitSeconds=10)", ["--hanging-asset=script"], 10, None),
    ]


class WholeSends:
    """Sets self.sends, which section 5 reads too; needs send(), curl() and the variants."""

    def measure_sends(self, sizes=SIZES):
        """Time and CPU without sampling, memory in separate sampled runs. Each timed send
        is followed by curl's; with the 100 kB document each round then sends to every
        site of section 8, each send followed by curl against that site."""
        self.sends = {}
        for label, size in sizes:
            doc = self.documents[size]
            timed_n = self.runs(7 if size == SIZES[0][1] else 5)
            memory_n = self.runs(5)
            variants = self.variants if size == SIZES[0][1] else []
            log(f"== sends of {label}: {timed_n} timed, {memory_n} sampled, same for curl"
                + (f"; each round also {len(variants)} sends to the sites of section 8"
                   if variants else ""))
            ours_timed, floor_timed = [], []
            for _ in range(timed_n):
                ours_timed.append(self.send(self.direct, doc))
                floor_timed.append(self.curl(doc))
                for v in variants:
                    if v.stopped:
                        continue
                    run = self.send(v.program, doc, site=v.site, tolerate=True)
                    v.runs.append(run)
                    v.floor.append(self.curl(doc, site=v.site))
                    # A send that did not go misses the target already, and each
                    # one costs the whole wait limit: the row stops there.
                    if not run.sent:
                        v.stopped = True
                        log(f"   {v.key}: the fax did not go (exit {run.rc}"
                            + (f": {run.error}" if run.error else "") + "); no more of these")
            ours_memory = [self.send(self.direct, doc, sample_memory=True) for _ in range(memory_n)]
            floor_memory = [self.curl(doc, sample_memory=True) for _ in range(memory_n)]
            self.sends[size] = (ours_timed, floor_timed, ours_memory, floor_memory)

    def report_whole_send(self):
        t = self.table
        ours_timed, floor_timed, ours_memory, floor_memory = self.sends[SIZES[0][1]]
        wall = Figure([r.wall_ms for r in ours_timed], "ms")
        wall_floor = Figure([r.wall_ms for r in floor_timed], "ms")
        cpu = Figure([r.cpu_ms for r in ours_timed], "ms")
        cpu_floor = Figure([r.cpu_ms for r in floor_timed], "ms")
        pss = Figure([r.peak_pss_mb for r in ours_memory], "MB")
        pss_floor = Figure([r.peak_pss_mb for r in floor_memory], "MB")
        rss = Figure([r.peak_rss_mb for r in ours_memory], "MB")
        t.section("1. A whole send (100 kB document), exec to exit, against curl alone")
        t.add("Wall time", wall.text(), wall_floor.text(), ratio_text(wall, wall_floor, "ms"),
              f"≤ floor + {PLAIN_OVER_CURL_MS} ms",
              wall.ok and wall_floor.ok and wall.median - wall_floor.median <= PLAIN_OVER_CURL_MS)
        t.add("CPU time, user+sys, whole tree", cpu.text(), cpu_floor.text(),
              ratio_text(cpu, cpu_floor, "ms"))
        t.add("Peak memory, PSS sum of the tree", pss.text(), pss_floor.text(),
              ratio_text(pss, pss_floor, "MB"), "< 300 MB", pss.ok and pss.median < 300)
        t.add("Peak memory, RSS sum of the tree (shared pages counted in each process)", rss.text())
        samples = [r.samples for size in self.sends for r in self.sends[size][2]]
        self.notes.append(f"Memory samples per sampled send: {min(samples)} to {max(samples)}.")

    def report_uploads(self):
        t = self.table
        t.section("6. Uploads: a whole send of each size, wall time and peak PSS of the tree")
        peaks = {}
        for label, size in SIZES:
            ours_timed, floor_timed, ours_memory, floor_memory = self.sends[size]
            w = Figure([r.wall_ms for r in ours_timed], "ms")
            wf = Figure([r.wall_ms for r in floor_timed], "ms")
            p = Figure([r.peak_pss_mb for r in ours_memory], "MB")
            pf = Figure([r.peak_pss_mb for r in floor_memory], "MB")
            peaks[size] = p
            t.add(f"Upload {label}: wall time", w.text(), wf.text(), ratio_text(w, wf, "ms"))
            t.add(f"Upload {label}: peak PSS", p.text(), pf.text(), ratio_text(p, pf, "MB"))
        big, small = peaks[SIZES[-1][1]], peaks[SIZES[0][1]]
        ok = big.ok and small.ok
        growth = big.median - small.median if ok else float("nan")
        t.add("Peak PSS, 50 MB upload minus 100 kB upload (medians)", f"{growth:+.1f} MB",
              target="≤ 60 MB", met=ok and growth <= 60)

    def report_pages(self):
        t = self.table
        t.section("8. Pages as real sites make them: a whole send (100 kB document), exec to "
                  "exit, against the plain send of the same rounds (section 1, interleaved) "
                  "and against curl on the same site")
        ours_timed, floor_timed = self.sends[SIZES[0][1]][:2]
        plain = Figure([r.wall_ms for r in ours_timed], "ms")
        plain_floor = Figure([r.wall_ms for r in floor_timed], "ms")
        t.add("Plain pages (section 1's wall time)", plain.text(), plain_floor.text(),
              ratio_text(plain, plain_floor, "ms"))
        for v in self.variants:
            wall = Figure([r.wall_ms for r in v.runs], "ms")
            floor = Figure([r.wall_ms for r in v.floor], "ms")
            sent = sum(1 for r in v.runs if r.sent)
            over = wall.median - plain.median if wall.ok and plain.ok else None
            if v.over_plain_ms is None:
                t.add(v.label + ": wall time", wall.text(), floor.text(), ratio_text(wall, floor, "ms"))
            else:
                t.add(v.label + ": wall time", wall.text(), floor.text(), ratio_text(wall, floor, "ms"),
                      f"≤ plain send + {v.over_plain_ms} ms",
                      over is not None and over <= v.over_plain_ms)
            t.add("… over the plain send (medians)", "n/a" if over is None else f"{over:+.0f} ms")
            failed = next((r for r in v.runs if not r.sent), None)
            text = f"{sent} of {len(v.runs)}" if v.runs else "n/a"
            if failed is not None:
                what = (f"exit {failed.rc}" + ("" if failed.recorded else ", nothing recorded")
                        + (f": « {failed.error} »" if failed.error else "")
                        + f" after {failed.wall_ms / 1000:.1f} s")
                text += " (" + what.replace("|", "/") + "; the row stops at its first fax not sent)"
            if v.over_plain_ms is None:
                t.add("… faxes sent (recorded by the site, exit 0)", text)
            else:
                t.add("… faxes sent (recorded by the site, exit 0)", text, target="every one",
                      met=bool(v.runs) and sent == len(v.runs))
        self.notes.append("Section 8: every site is a nubo-sim of its own, every send a copy of "
                          "the program with its `.ini` (WaitSeconds=10 for the hanging tags, so "
                          "that a send waiting for one ends at 10 s; 60 otherwise). curl fetches "
                          "the pages and the form only, never an asset: its floor is what the "
                          "exchange needs, whatever the pages carry.")
