"""The whole bench: the build, the set-up (sites, copies of the program, documents), one
send and curl's floor, the order of the measures and reports, bench/results.md."""
import datetime
import os
import platform
import re
import shutil
import subprocess
import tempfile
import time

from .breakdown import Breakdown
from .compose import Composition
from .common import LOGIN, PASSWORD, PLAIN_WAIT_SECONDS, RECIPIENT, REPO, SIZES, fail, log
from .figures import Table
from .findelement import FindElementFigures
from .history import HistoryWindow
from .preview import Preview
from .many import ManyRecipients
from .processes import measure, set_child_subreaper
from .sends import WholeSends, page_variants
from .site import LoggingProxy, Site, TestCertificates, WebFront


class Bench(WholeSends, Breakdown, ManyRecipients, FindElementFigures, HistoryWindow, Composition, Preview):
    """One run of the bench; each family of measures is a base class of its own, and
    all of them share this one's state: the programs, the sites, the documents, the table."""

    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build_dir)
        self.table = Table()
        self.notes = []
        self.work = tempfile.mkdtemp(prefix="zirired-bench-")
        self.env = self.child_env()
        self.certificates = None

    def child_env(self):
        env = {k: v for k, v in os.environ.items()
               if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")
               and k != "QTWEBENGINE_CHROMIUM_FLAGS"}
        env["QT_QPA_PLATFORM"] = "offscreen"
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"  # the engine's sandbox refuses root
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        env["XDG_DATA_HOME"] = os.path.join(self.work, "data")  # the window registers itself there
        return env

    # -- build

    def build_release(self):
        if self.args.skip_build:
            return
        configure = ["cmake", "-S", REPO, "-B", self.build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DZIRIRED_BUILD_BENCH=ON", "-DZIRIRED_BUILD_TESTS=OFF", "-DZIRIRED_BUILD_SIM=ON"]
        if not os.path.exists(os.path.join(self.build, "CMakeCache.txt")) and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        log("== building Release into " + self.build)
        build = ["cmake", "--build", self.build, "-j", str(os.cpu_count() or 2)]
        if self.args.only_history:
            build += ["--target", "historyopen"]  # the window's library only: no engine start, no site
        elif self.args.only_compose:
            build += ["--target", "composefax"]  # the document layer only: no engine, no site
        elif self.args.only_preview:
            build += ["--target", "previewopen"]  # the window's library: no site
        for command in (configure, build):
            if subprocess.run(command, stdout=subprocess.DEVNULL).returncode != 0:
                fail("build failed: " + " ".join(command))

    def binary(self, *parts):
        path = os.path.join(self.build, *parts)
        if not os.access(path, os.X_OK):
            fail("missing " + path)
        return path

    # -- set-up

    def setup(self):
        self.zirired_built = self.binary("src", "zirired")
        self.sim = self.binary("tools", "nubo-sim", "nubo-sim")
        self.findelement = self.binary("bench", "findelement")
        self.multisend = self.binary("bench", "multisend")
        helped = subprocess.run([self.zirired_built, "--help"], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.has_command_line = helped.returncode == 0
        if not self.has_command_line:
            self.notes.append("`zirired --help` fails: the command line is not there yet, "
                              "so no send could be measured.")
        self.repeated_to = False
        if self.has_command_line:
            usage = subprocess.run([self.zirired_built, "--help"], env=self.env, capture_output=True,
                                   timeout=60).stdout.decode("utf-8", "replace")
            self.repeated_to = "[--to" in usage
        self.site = Site(self.sim, self.work)
        self.proxy = LoggingProxy(self.site.port)
        self.keep = {self.site.proc.pid}
        # The settings file sits beside the program: one copy talks to the site,
        # one goes through the relay that notes the requests.
        self.direct = self.install("direct", self.site.port)
        self.relayed = self.install("relayed", self.proxy.port)
        # Section 8: one site and one copy of the program for each kind of page; some
        # behind a web server of their own, over TLS from a test CA that the program's
        # HOME trusts.
        self.variants = page_variants()
        for v in self.variants:
            v.site = Site(self.sim, self.work, "records-" + v.key, v.options)
            self.keep.add(v.site.proc.pid)
            v.server = v.site
            v.env = self.env
            if v.front is not None:
                if self.certificates is None:
                    self.certificates = TestCertificates()
                    self.front_env = self.trusting_env(self.certificates.home(self.work))
                v.front_server = WebFront(v.site, self.certificates, http2=v.front == "HTTP/2")
                self.keep.add(v.front_server.proc.pid)
                v.server = v.front_server
                v.env = self.front_env
            v.program = self.install(v.key, v.server.base, v.wait_seconds)
        self.documents = {}
        for label, size in SIZES:
            path = os.path.join(self.work, f"document-{size}.pdf")
            with open(path, "wb") as f:
                remaining = size
                while remaining:
                    chunk = os.urandom(min(remaining, 1 << 20))
                    f.write(chunk)
                    remaining -= len(chunk)
            self.documents[size] = path

    def trusting_env(self, home):
        """The program's environment with a HOME whose NSS db trusts the test CA."""
        env = dict(self.env)
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        env["XDG_DATA_HOME"] = os.path.join(home, ".local", "share")
        env["XDG_CACHE_HOME"] = os.path.join(home, ".cache")
        env["XDG_RUNTIME_DIR"] = os.path.join(home, "runtime")
        return env

    def install(self, name, address, wait_seconds=PLAIN_WAIT_SECONDS):
        """A copy of the program with its .ini beside it; address: a port or a base URL."""
        if isinstance(address, int):
            address = f"http://127.0.0.1:{address}"
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        program = os.path.join(folder, "zirired")
        shutil.copy2(self.zirired_built, program)
        with open(program + ".ini", "w", encoding="utf-8") as f:
            f.write(f"[Site]\nAddress={address}\nWaitSeconds={wait_seconds}\n"
                    f"[Connection]\nLogin={LOGIN}\n")
        return program

    def sites(self):
        """Every server started, the fronts before the sites behind them."""
        variants = getattr(self, "variants", [])
        sites = ([getattr(v, "front_server", None) for v in variants] + [getattr(self, "site", None)]
                 + [getattr(v, "site", None) for v in variants])
        return [s for s in sites if s is not None]

    # -- one send

    def send(self, program, document, sample_memory=False, site=None, tolerate=False, env=None):
        """One whole send; with tolerate, a fax that does not go is a result (run.sent False)."""
        site = site or self.site
        before = len(site.records())
        run = measure([program, "--send", "--to", RECIPIENT, "--hide-sender", "--password-stdin",
                       "--timings", document],
                      env or self.env, self.keep, stdin=(PASSWORD + "\n").encode(),
                      sample_memory=sample_memory)
        records = site.records()
        size = os.path.getsize(document)
        recorded = len(records) == before + 1 and f'"size":{size},' in records[-1]
        run.sent = run.rc == 0 and recorded
        run.recorded = recorded
        errors = [line[len("error:"):].strip() for line in run.stderr.splitlines()
                  if line.startswith("error:")]
        run.error = errors[-1] if errors else ""
        if not run.sent and not tolerate:
            log(run.stderr[-2000:])
            fail(f"a send failed (exit {run.rc})")
        run.timings = {}
        for line in run.stderr.splitlines():
            m = re.match(r"zirired-timing: (\d+) (.*)$", line)
            if m:
                run.timings.setdefault(m.group(2), int(m.group(1)))
        return run

    def curl(self, document, sample_memory=False, site=None):
        """The floor: one curl process, the parts joined by --next so that they share its
        connection cache; -w counts the connections each part opened. A front adds its CA
        and protocol to every part."""
        site = site or self.site
        base = site.base
        jar = os.path.join(self.work, "cookies.txt")
        if os.path.exists(jar):
            os.remove(jar)
        common = ["-sS", "--noproxy", "*", "-b", jar, "-c", jar, "-o", os.devnull,
                  "-w", "connects %{num_connects}\n"] + site.curl_options
        argv = (["curl"] + common + ["-L", f"{base}/login/login.pl?login={LOGIN}&pass={PASSWORD}"]
                + ["--next"] + common + [f"{base}/console.pl?sommaire=telephone"]
                + ["--next"] + common + [f"{base}/tel_fax.pl"]
                + ["--next"] + common + ["-F", f"destinataire={RECIPIENT}", "-F", "masque=1",
                                         "-F", "email_ack=1", "-F", f"document=@{document}",
                                         f"{base}/tel_fax.pl"])
        before = len(site.records())
        run = measure(argv, self.env, self.keep, sample_memory=sample_memory)
        if run.rc != 0 or len(site.records()) != before + 1:
            fail(f"the curl exchange failed (exit {run.rc}): {run.stderr[-500:]}")
        run.connections = sum(int(n) for n in re.findall(r"^connects (\d+)$", run.stdout, re.M))
        return run

    # -- figures

    def runs(self, n):
        return max(1, n if self.args.runs is None else self.args.runs)

    # -- all

    def run(self):
        try:
            return self.run_all()
        finally:  # also when a build, a send or a measuring program failed
            self.stop_sites()

    def run_all(self):
        started = time.monotonic()
        self.load_at_start = f"{os.getloadavg()[0]:.2f}"
        self.build_release()
        set_child_subreaper()
        if self.args.only_history or self.args.only_compose or self.args.only_preview:
            if self.args.only_history:
                self.measure_history()
                self.report_history()
            elif self.args.only_preview:
                self.measure_preview()
                self.report_preview()
            else:
                self.measure_compose()
                self.report_compose()
            print(self.table.markdown())
            print("\n".join("- " + n for n in self.notes))
            if self.table.missed:
                print("\nTargets missed: " + "; ".join(self.table.missed))
            shutil.rmtree(self.work, ignore_errors=True)
            return 1 if self.table.missed else 0
        self.setup()
        if self.args.only_many or self.args.only_pages:
            try:
                if self.args.only_many:
                    self.measure_many()
                elif self.has_command_line:
                    self.measure_sends(SIZES[:1])
                    self.measure_front_many()
            finally:
                self.stop_sites()
            if self.args.only_many:
                self.report_many()
            elif self.has_command_line:
                self.report_whole_send()
                self.report_pages()
            print(self.table.markdown())
            print("\n".join("- " + n for n in self.notes))
            if self.table.missed:
                print("\nTargets missed: " + "; ".join(self.table.missed))
            shutil.rmtree(self.work, ignore_errors=True)
            if self.args.only_pages and not self.has_command_line:
                return 1  # nothing of it could be measured
            return 1 if self.table.missed else 0
        try:
            if self.has_command_line:
                self.measure_sends()
                self.measure_front_many()
                self.measure_breakdown()
            self.measure_many()
            self.measure_findelement()
            self.measure_idle()
            self.measure_startup()
            self.measure_history()
            self.measure_compose()
            self.measure_preview()
        finally:
            self.stop_sites()
        if self.has_command_line:
            self.report_whole_send()
            self.report_breakdown()
        else:
            self.table.add("Whole send, breakdown, uploads", "n/a", target="measured", met=False)
        self.report_findelement()
        self.report_idle()
        self.report_startup()
        if self.has_command_line:
            self.report_uploads()
        self.report_many()
        if self.has_command_line:
            self.report_pages()
        self.report_history()
        self.report_compose()
        self.report_preview()
        self.publish(time.monotonic() - started)
        shutil.rmtree(self.work, ignore_errors=True)
        return 1 if self.table.missed else 0

    def stop_sites(self):
        for site in self.sites():
            site.stop()
        if self.certificates is not None:
            self.certificates.remove()

    def publish(self, seconds):
        cpu = "unknown"
        with open("/proc/cpuinfo", encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
        head = [
            "# Zirired benchmark results",
            "",
            f"- Date: {datetime.datetime.now().astimezone().isoformat(timespec='seconds')}",
            f"- Machine: {os.cpu_count()} cores (nproc {subprocess.run(['nproc'], capture_output=True, text=True).stdout.strip()}), "
            f"CPU {cpu}, kernel {platform.release()}",
            f"- Build: Release, {self.build}",
            f"- Bench run took {seconds:.0f} s; load average at its start {self.load_at_start}, "
            f"at its end {os.getloadavg()[0]:.2f} (other work on the machine widens the ranges)",
            "",
            "Figures are medians with min–max over n runs. Floor: the same exchange done by one "
            "curl process (cookie jar, login address, console, telephone and form pages, "
            "multipart submission). Wall time: exec to exit. CPU: user+sys of the whole process "
            "tree (the engine's helpers reaped by this script as their subreaper). Memory: the "
            "PSS sum of the tree from /proc/PID/smaps_rollup sampled every ~10 ms, in separate "
            "runs so the sampling does not slow the timed ones; MB = 10^6 bytes. PSS shares "
            "each library page among every process mapping it, so it reads lower while other "
            "engine processes run on the machine.",
            "",
        ]
        text = "\n".join(head) + self.table.markdown() + "\n"
        if self.notes:
            text += "\n" + "\n".join("- " + n for n in self.notes) + "\n"
        if self.table.missed:
            text += "\nTargets missed: " + "; ".join(self.table.missed) + "\n"
        else:
            text += "\nAll targets met.\n"
        with open(os.path.join(REPO, "bench", "results.md"), "w", encoding="utf-8") as f:
            f.write(text)
        print(text)

