"""Section 2: where a send's time goes, from --timings and the relay."""
from .common import SIZES, log
from .figures import Figure


class Breakdown:
    """Sets self.engine_ready_cli, which section 5 reads too."""

    def measure_breakdown(self):
        n = self.runs(5)
        log(f"== where a send's time goes: {n} sends through the noting relay")
        self.breakdown = []
        doc = self.documents[SIZES[0][1]]
        for _ in range(n):
            self.proxy.take()
            run = self.send(self.relayed, doc)
            events = [(at - run.start_ms, kind, text) for at, kind, text in self.proxy.take()]
            self.breakdown.append((run, events))

    def report_breakdown(self):
        stages = {}
        order = []
        self.engine_ready_cli = []

        def add(name, value):
            if name not in stages:
                order.append(name)
                stages[name] = []
            stages[name].append(value)

        for run, events in self.breakdown:
            tm = run.timings
            login_request = next((at for at, k, x in events if k == "request" and x.startswith("GET /login/")), None)
            post_request = next((at for at, k, x in events if k == "request" and x.startswith("POST /tel_fax.pl")), None)
            post_answer = None
            if post_request is not None:
                post_answer = next((at for at, k, x in events if k == "response" and at >= post_request), None)
            marks = [
                ("exec → app-ready (loading, QApplication)", 0, tm.get("app-ready")),
                ("app-ready → window-created (window, profile, engine set-up)", tm.get("app-ready"), tm.get("window-created")),
                ("window-created → window-shown", tm.get("window-created"), tm.get("window-shown")),
                ("window-shown → first status line", tm.get("window-shown"), tm.get("status cmdConnexion au site Nubo...")),
                ("engine start: first status → login request at the site", tm.get("status cmdConnexion au site Nubo..."), login_request),
                ("login: login request → « Connecté »", login_request, tm.get("status infConnecté.")),
                ("stage telephone: « Accès » → « Envoi »", tm.get("status cmdAccès au service d'envoi de fax..."), tm.get("status cmdEnvoi du document...")),
                ("stage form: « Envoi » → upload starts (page, fields, file chooser)", tm.get("status cmdEnvoi du document..."), post_request),
                ("upload: POST starts → site answers", post_request, post_answer),
                ("result page: answer → « Fax envoyé »", post_answer, tm.get("status infFax envoyé.")),
                ("« Fax envoyé » → finished", tm.get("status infFax envoyé."), tm.get("finished 0")),
                ("finished → process exit (tear-down)", tm.get("finished 0"), run.exit_since_start_ms),
            ]
            for name, begin, end in marks:
                add(name, None if begin is None or end is None else end - begin)
            add("total, exec → exit, as sum of the above", run.exit_since_start_ms)
            self.engine_ready_cli.append(login_request)
        self.table.section("2. Where a send's time goes (100 kB, --timings lines and the relay's "
                           "request times, ms since process start)")
        for name in order:
            self.table.add(name, Figure(stages[name], "ms").text())
