"""Sections 1, 6 and 8: whole sends of each size, exec to exit, on plain pages and on
pages as real sites make them, each against curl's exchange."""
import collections

from .common import PLAIN_WAIT_SECONDS, SIZES, log
from .figures import Figure, ratio_text
from .many import SendToManyFailed

PLAIN_OVER_CURL_MS = 250  # a whole plain send, exec to exit, over curl's whole exchange
FRONT_OVER_CURL_MS = 350  # heavy pages over HTTP/2 through the front, over curl on the same front
FRONT_HEAVY_OVER_PLAIN_MS = 200  # heavy pages over plain ones, both over HTTP/2 through the front
FRONT_RECIPIENTS = 5  # recipients of the one-program figure through the front


class Variant:
    """A site whose pages carry what real ones do, for the whole sends of section 8."""

    def __init__(self, key, label, options, wait_seconds, over_plain_ms, front=None,
                 over_curl_ms=None):
        self.key = key
        self.label = label
        self.options = options
        self.wait_seconds = wait_seconds
        self.over_plain_ms = over_plain_ms  # target over the plain send, None: shown only
        self.front = front  # None: the site itself; "HTTP/2" or "HTTP/1.1": nginx in front, TLS
        self.over_curl_ms = over_curl_ms  # target over curl on the same server, None: shown only
        self.runs = []   # our sends, in the rounds of the plain ones
        self.floor = []  # curl against the same site
        self.stopped = False


HEAVY = ["--assets", "20", "--asset-ms", "200"]


def page_variants():
    return [
        # The site's own style sheets and images, slow, the same on every page.
        Variant("heavy", "Slow assets (`--assets 20 --asset-ms 200`: 10 style sheets and "
                "10 images a page, 200 ms each)", HEAVY, PLAIN_WAIT_SECONDS, 300),
        # A statistics pixel of another host that takes the connection and never
        # answers: a page that waits for it waits for the wait limit, hence 10 s.
        Variant("hanging-image", "Hanging third-party image (`--hanging-asset`, WaitSeconds=10)",
                ["--hanging-asset"], 10, 300),
        # The same as a synchronous script in the head: the page's parsing stops
        # on it, so no send can get past it; shown, no target.
        Variant("hanging-script", "Hanging third-party script in the head, shown only "
                "(`--hanging-asset=script`, WaitSeconds=10)", ["--hanging-asset=script"], 10, None),
        # Through a real web server: nginx in front of the site, TLS, HTTP/2 or HTTP/1.1
        # only. Over HTTP/1.1 the engine fetches six assets at a time from one host, over
        # HTTP/2 all of them at once on one connection. nubo-sim makes N/2 style sheets and
        # N/2 images of --assets N: 10 + 10 is the closest to 5 + 15.
        Variant("front-h1-heavy", "Heavy pages over HTTP/1.1 through nginx (TLS; `--assets 20 "
                "--asset-ms 200`: 10 style sheets and 10 images a page, nubo-sim's split of 20, "
                "not 5 + 15; 200 ms each)", HEAVY, PLAIN_WAIT_SECONDS, None, front="HTTP/1.1"),
        Variant("front-h2-heavy", "Heavy pages over HTTP/2 through nginx (the same pages)", HEAVY,
                PLAIN_WAIT_SECONDS, FRONT_HEAVY_OVER_PLAIN_MS, front="HTTP/2",
                over_curl_ms=FRONT_OVER_CURL_MS),
        Variant("front-h2-plain", "Plain pages over HTTP/2 through nginx (TLS)", [],
                PLAIN_WAIT_SECONDS, None, front="HTTP/2"),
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
                    run = self.send(v.program, doc, site=v.server, tolerate=True, env=v.env)
                    v.runs.append(run)
                    v.floor.append(self.curl(doc, site=v.server))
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
            if v.front is not None:
                continue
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
            text = sent_text(v)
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
        self.report_front()

    def report_front(self):
        fronts = [v for v in self.variants if v.front is not None]
        if not fronts:
            return
        t = self.table
        t.section("8. Through a web server in front: nginx as a reverse proxy before nubo-sim, "
                  "TLS from a test CA, a whole send (100 kB document), exec to exit, against "
                  "curl on the same front (same rounds, interleaved)")
        plain = next(v for v in fronts if v.key == "front-h2-plain")
        plain_wall = Figure([r.wall_ms for r in plain.runs], "ms")
        for v in fronts:
            wall = Figure([r.wall_ms for r in v.runs], "ms")
            floor = Figure([r.wall_ms for r in v.floor], "ms")
            if v.over_curl_ms is None:
                t.add(v.label + ": wall time", wall.text(), floor.text(), ratio_text(wall, floor, "ms"))
            else:
                t.add(v.label + ": wall time", wall.text(), floor.text(), ratio_text(wall, floor, "ms"),
                      f"≤ curl + {v.over_curl_ms} ms", wall.ok and floor.ok
                      and wall.median - floor.median <= v.over_curl_ms)
            if v is not plain:
                over = wall.median - plain_wall.median if wall.ok and plain_wall.ok else None
                text = "n/a" if over is None else f"{over:+.0f} ms"
                figure = "… over plain pages over HTTP/2 through nginx (medians)"
                if v.over_plain_ms is None:
                    t.add(figure, text)
                else:
                    t.add(figure, text, target=f"≤ {v.over_plain_ms} ms",
                          met=over is not None and over <= v.over_plain_ms)
            t.add("… faxes sent (recorded by the site, exit 0)", sent_text(v), target="every one",
                  met=bool(v.runs) and all(r.sent for r in v.runs))
        self.report_front_many()
        served = []
        for v in fronts:
            counts = v.front_server.requests()
            total = sum(counts.values())
            expected = v.front + (".0" if v.front == "HTTP/2" else "")
            spoken = {}
            for who in ("engine", "curl"):
                by = collections.Counter()
                for (protocol, w, _), n in counts.items():
                    if w == who:
                        by[protocol] += n
                spoken[who] = ", ".join(f"{n} {p}" for p, n in sorted(by.items())) or "none"
            kinds = collections.Counter()
            for (_, who, kind), n in counts.items():
                if who == "engine":
                    kinds[kind] += n
            verdict = ("every one" if total and {p for p, _, _ in counts} == {expected}
                       else f"**NOT** every one ({expected} expected)")
            sends = len(v.runs) + (len(self.front_many_first) if v.key == "front-h2-heavy" else 0)
            served.append(f"{v.key}: {total} requests, {verdict} {expected} (the program's "
                          f"{spoken['engine']}, curl's {spoken['curl']}; the program's runs "
                          f"({sends}) asked for {kinds['page']} pages, {kinds['style']} style "
                          f"sheets, {kinds['image']} images)")
        self.notes.append("Section 8, through nginx: `$server_protocol` of each front's access "
                          "log, what the clients spoke to it: " + "; ".join(served) + ".")
        self.notes.append("Section 8, through nginx: each front is nginx with its own folder "
                          "(configuration, logs, temp paths), gzip for html, css and js, "
                          "`proxy_request_buffering off`, to a nubo-sim of its own over HTTP/1.1; "
                          "the program's sends run with a HOME of the bench whose NSS db "
                          "(`$HOME/.pki/nssdb`) trusts the test CA, curl with `--cacert` and "
                          "`--http2` or `--http1.1`.")

    def measure_front_many(self):
        """Several recipients in one program on heavy pages over HTTP/2 through the front,
        each run followed by curl's exchanges on the same front."""
        self.front_many = []
        self.front_many_first = []
        self.front_many_floor = []
        self.front_many_error = ""
        v = next((v for v in self.variants if v.key == "front-h2-heavy"), None)
        if v is None:
            return
        if not self.repeated_to:
            self.front_many_error = "the command line takes one --to only"
            return
        n = self.runs(3)
        doc = self.documents[SIZES[0][1]]
        log(f"== {n} sends to {FRONT_RECIPIENTS} recipients in one program through nginx "
            "(HTTP/2, heavy pages), with curl between")
        for _ in range(n):
            try:
                faxes = self.send_to_many(v.program, doc, v.env, site=v.server,
                                          count=FRONT_RECIPIENTS, journal=False, tolerate=True)
            except SendToManyFailed as e:
                self.front_many_error = str(e)
                log("   " + self.front_many_error + "; no more of these")
                return
            self.front_many_first.append(faxes[0])
            self.front_many += faxes[1:]
            self.front_many_floor += [self.curl(doc, site=v.server) for _ in range(3)]

    def report_front_many(self):
        t = self.table
        each = Figure(self.front_many, "ms")
        floor = Figure([r.wall_ms for r in self.front_many_floor], "ms")
        label = (f"Heavy pages over HTTP/2 through nginx, {FRONT_RECIPIENTS} recipients in one "
                 "program: each fax after the first (recipient-start → recipient-end), against "
                 "curl's whole exchange on the same front")
        t.add(label, each.text() + (f" ({self.front_many_error})" if self.front_many_error else ""),
              floor.text(), ratio_text(each, floor, "ms"))
        t.add("… slowest fax after the first",
              f"{max(self.front_many):.0f} ms" if self.front_many else "n/a")
        t.add("… the first fax (engine start-up before it not counted)",
              Figure(self.front_many_first, "ms").text())


def sent_text(v):
    """How many of a row's faxes went, and how its first one that did not ended."""
    sent = sum(1 for r in v.runs if r.sent)
    text = f"{sent} of {len(v.runs)}" if v.runs else "n/a"
    failed = next((r for r in v.runs if not r.sent), None)
    if failed is not None:
        what = (f"exit {failed.rc}" + ("" if failed.recorded else ", nothing recorded")
                + (f": « {failed.error} »" if failed.error else "")
                + f" after {failed.wall_ms / 1000:.1f} s")
        text += " (" + what.replace("|", "/") + "; the row stops at its first fax not sent)"
    return text
