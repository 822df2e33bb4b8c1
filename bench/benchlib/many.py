"""Section 7: ten recipients in one program, each fax after the first against curl's
exchange of one fax; where such a fax spends its time from bench/multisend."""
import re

from .common import PASSWORD, SIZES, fail, log
from .figures import Figure, ratio_text
from .processes import measure

RECIPIENTS_MANY = 10  # recipients of the one-program figure
NEXT_FAX_OVER_CURL_MS = 60  # each fax after the first of a run over curl's whole exchange


class SendToManyFailed(Exception):
    pass


class ManyRecipients:
    """Through the command line's repeated --to when it has one, else bench/multisend."""

    def send_to_many(self, program, document, env, site=None, count=RECIPIENTS_MANY,
                     journal=True, tolerate=False):
        """One program sending to count recipients; per-fax times from --timings. With
        tolerate, a run that fails raises SendToManyFailed rather than ending the bench."""
        site = site or self.site
        before = len(site.records())
        argv = [program, "--send"]
        for i in range(count):
            argv += ["--to", f"01234567{i:02d}"]
        argv += ["--hide-sender", "--password-stdin", "--timings", document]
        run = measure(argv, env, self.keep, stdin=(PASSWORD + "\n").encode())
        if run.rc != 0 or len(site.records()) != before + count:
            log(run.stderr[-2000:])
            why = f"a send to {count} recipients failed (exit {run.rc})"
            if tolerate:
                raise SendToManyFailed(why)
            fail(why)
        marks = {}
        for line in run.stderr.splitlines():
            m = re.match(r"zirired-timing: (\d+) recipient-(start|end) (\d+)$", line)
            if m:
                marks[(m.group(2), int(m.group(3)))] = int(m.group(1))
            m = re.match(r"zirired-timing: \d+ journal-us (\d+) (\d+)$", line)
            if m and journal:
                self.journal_ms.append(int(m.group(1)) / 1000.0)
                self.journal_total_ms.append(int(m.group(2)) / 1000.0)
        faxes = []
        for n in range(1, count + 1):
            if ("start", n) not in marks or ("end", n) not in marks:
                why = f"no recipient-start/end line for recipient {n}"
                if tolerate:
                    raise SendToManyFailed(why)
                fail(why)
            faxes.append(marks[("end", n)] - marks[("start", n)])
        return faxes

    def measure_many(self):
        """Ten recipients in one program, against the curl exchange of one fax, interleaved."""
        n = self.runs(3)
        doc = self.documents[SIZES[0][1]]
        self.many = []          # per fax after the first, ms
        self.many_first = []    # the first fax, ms
        self.many_floor = []    # curl, one fax: its runs
        self.journal_ms = []        # what each fax waited for its journal, ms
        self.journal_total_ms = []  # the journal's whole time in each fax (digest, two writes), ms
        self.many_source = None
        if self.repeated_to:
            self.many_source = "zirired --send with ten --to, recipient-start/end lines of --timings"
            log(f"== {n} sends to {RECIPIENTS_MANY} recipients in one program, with curl between")
            for _ in range(n):
                faxes = self.send_to_many(self.direct, doc, self.env)
                self.many_first.append(faxes[0])
                self.many += faxes[1:]
                self.many_floor += [self.curl(doc) for _ in range(3)]
        else:
            self.many_source = "bench/multisend (FaxSubmission::run in one program)"
            log(f"== {n} x {RECIPIENTS_MANY} runs of the submission in one program (bench/multisend), with curl between")
            for _ in range(n):
                run = measure([self.multisend, f"http://127.0.0.1:{self.site.port}", doc, str(RECIPIENTS_MANY)],
                              self.env, self.keep, cwd=self.work)
                if run.rc != 0:
                    log(run.stderr[-2000:])
                    fail("multisend failed")
                for line in run.stdout.splitlines():
                    parts = line.split()
                    if parts[0] == "run":
                        (self.many_first if parts[1] == "1" else self.many).append(float(parts[2]))
                self.many_floor += [self.curl(doc) for _ in range(3)]
        # Where a fax after the first spends its time, from the engine's own events.
        log(f"== where a fax after the first goes: {n} x {RECIPIENTS_MANY} runs of bench/multisend")
        self.many_stages = {}
        self.many_stage_order = []
        for _ in range(n):
            run = measure([self.multisend, f"http://127.0.0.1:{self.site.port}", doc, str(RECIPIENTS_MANY)],
                          self.env, self.keep, cwd=self.work)
            if run.rc != 0:
                log(run.stderr[-2000:])
                fail("multisend failed")
            for line in run.stdout.splitlines():
                parts = line.split()
                if parts[0] == "stage" and parts[1] != "1":
                    if parts[2] not in self.many_stages:
                        self.many_stage_order.append(parts[2])
                        self.many_stages[parts[2]] = []
                    self.many_stages[parts[2]].append(float(parts[3]))

    def report_many(self):
        t = self.table
        t.section(f"7. {RECIPIENTS_MANY} recipients, one document, one program: each fax after the "
                  "first, against the whole curl exchange of one fax (same run, interleaved)")
        each = Figure(self.many, "ms")
        floor = Figure([r.wall_ms for r in self.many_floor], "ms")
        limit = floor.median + NEXT_FAX_OVER_CURL_MS if floor.ok else None
        t.add("Each fax after the first (recipient-start → recipient-end)", each.text(), floor.text(),
              ratio_text(each, floor, "ms"), f"≤ curl floor + {NEXT_FAX_OVER_CURL_MS} ms",
              each.ok and limit is not None and each.median <= limit)
        t.add("… slowest fax after the first", f"{max(self.many):.0f} ms" if self.many else "n/a", floor.text())
        within = sum(1 for v in self.many if limit is not None and v <= limit)
        t.add(f"… faxes after the first within the floor's median + {NEXT_FAX_OVER_CURL_MS} ms",
              f"{within} of {len(self.many)}" if self.many else "n/a")
        # The floor is one connection's exchange: the site keeps a connection for five
        # requests, the exchange's count, and --next shares curl's connection cache.
        connections = [r.connections for r in self.many_floor]
        if not connections:
            text = "n/a"
        elif min(connections) == max(connections):
            text = f"{connections[0]} in each of {len(connections)} runs"
        else:
            text = f"{min(connections)}–{max(connections)} (n={len(connections)})"
        t.add("… connections curl opened for one whole exchange (the floor's runs)", text,
              target="1 in every run", met=bool(connections) and set(connections) == {1})
        t.add("The first fax (engine start-up before it not counted)", Figure(self.many_first, "ms").text())
        if self.journal_ms:
            journal = Figure(self.journal_ms, "ms")
            t.add("Journal: what a send waits for it (`journal-us` of --timings; the row is "
                  "begun while the login request is on its way)", journal.text(digits=2), "—", "—",
                  "≤ 5 ms", journal.ok and max(self.journal_ms) <= 5.0)
            t.add("… the journal's whole time in a send (digest of the document, row begun "
                  "and completed)", Figure(self.journal_total_ms, "ms").text(digits=2))
        labels = {
            "start-to-login-request": "run start → login request",
            "login": "login: run start → « Connecté » (login, redirect, console)",
            "telephone": "telephone: « Accès » → « Envoi »",
            "form-page": "form page: « Envoi » → form page complete",
            "form": "form stage: « Envoi » → upload starts (page, fields, file chooser)",
            "result": "upload and result: POST starts → « Fax envoyé »",
        }
        for name in self.many_stage_order:
            t.add("… " + labels.get(name, name) + " (bench/multisend)",
                  Figure(self.many_stages[name], "ms").text())
        self.notes.append(f"Section 7 measures with {self.many_source}; the per-stage rows come "
                          "from bench/multisend, on the engine's own events (no relay).")
