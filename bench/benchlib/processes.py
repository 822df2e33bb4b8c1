"""A measured program run to its end: wall time, CPU of its whole tree, peak PSS."""
import ctypes
import os
import re
import resource
import signal
import subprocess
import tempfile
import threading
import time

from .common import MB, fail

CLK_TCK = os.sysconf("SC_CLK_TCK")


def set_child_subreaper():
    # The engine's helper processes outlive the program by a moment; as their
    # subreaper we reap them, so their CPU time reaches RUSAGE_CHILDREN.
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        fail("cannot become child subreaper")


def read_stat(pid):
    """(ppid, utime+stime ticks, starttime ticks) of a process, or None."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            text = f.read()
    except OSError:
        return None
    fields = text[text.rfind(b")") + 2:].split()
    return int(fields[1]), int(fields[11]) + int(fields[12]), int(fields[19])


def boot_ms():
    return time.clock_gettime_ns(time.CLOCK_BOOTTIME) / 1e6


class TreeSampler(threading.Thread):
    """Samples every ~10 ms the PSS sum of every descendant of this script but the site."""

    def __init__(self, exclude, interval=0.01):
        super().__init__(daemon=True)
        self.me = os.getpid()
        self.exclude = set(exclude)
        self.interval = interval
        self.member = {}
        self.peak_pss_kb = 0
        self.peak_rss_kb = 0
        self.samples = 0
        self.done = threading.Event()

    def is_member(self, pid, depth=0):
        known = self.member.get(pid)
        if known is not None:
            return known
        stat = read_stat(pid)
        result = False
        if stat and depth < 64 and pid not in self.exclude and pid != self.me:
            ppid = stat[0]
            result = ppid == self.me or (ppid > 1 and self.is_member(ppid, depth + 1))
        if stat:
            self.member[pid] = result
        return result

    def sample(self):
        pss = rss = 0
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            pid = int(entry)
            if not self.is_member(pid):
                continue
            try:
                with open(f"/proc/{pid}/smaps_rollup", "rb") as f:
                    text = f.read()
            except OSError:
                continue
            m = re.search(rb"^Pss:\s+(\d+)", text, re.M)
            r = re.search(rb"^Rss:\s+(\d+)", text, re.M)
            pss += int(m.group(1)) if m else 0
            rss += int(r.group(1)) if r else 0
        self.samples += 1
        self.peak_pss_kb = max(self.peak_pss_kb, pss)
        self.peak_rss_kb = max(self.peak_rss_kb, rss)

    def run(self):
        try:  # keep sampling while the measured tree holds both cores
            os.setpriority(os.PRIO_PROCESS, threading.get_native_id(), -10)
        except OSError:
            pass
        while not self.done.is_set():
            self.sample()
            self.done.wait(self.interval)

    def stop(self):
        self.done.set()
        self.join()


def reap_orphans(keep, limit_s=10.0):
    """Waits for every remaining child of ours (adopted helpers) but those in keep."""
    me = os.getpid()
    deadline = time.monotonic() + limit_s
    while True:
        left = []
        for entry in os.listdir("/proc"):
            if entry.isdigit() and int(entry) not in keep:
                stat = read_stat(int(entry))
                if stat and stat[0] == me:
                    left.append(int(entry))
        if not left:
            return
        for pid in left:
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass
        if time.monotonic() > deadline:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                except (ProcessLookupError, ChildProcessError):
                    pass
            return
        time.sleep(0.005)


class Run:
    pass


def measure(argv, env, keep, stdin=b"", sample_memory=False, cwd=None):
    """Runs argv to its end: wall from exec to exit, CPU of the whole tree, optional peak PSS."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    err = tempfile.TemporaryFile()
    out = tempfile.TemporaryFile()
    sampler = TreeSampler(keep) if sample_memory else None
    t0 = time.monotonic_ns()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=out, stderr=err, env=env, cwd=cwd)
    stat = read_stat(proc.pid)
    if sampler:
        sampler.start()
    try:
        proc.stdin.write(stdin)
        proc.stdin.close()
    except BrokenPipeError:
        pass
    rc = proc.wait()
    t1 = time.monotonic_ns()
    exit_boot = boot_ms()
    if sampler:
        sampler.stop()
    reap_orphans(keep)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    run = Run()
    run.rc = rc
    run.t0_ns = t0
    run.wall_ms = (t1 - t0) / 1e6
    run.cpu_ms = ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000
    run.start_ms = stat[2] * 1000 // CLK_TCK if stat else None  # as the program computes it
    run.exit_since_start_ms = exit_boot - run.start_ms if run.start_ms is not None else None
    run.peak_pss_mb = sampler.peak_pss_kb * 1024 / MB if sampler else None
    run.peak_rss_mb = sampler.peak_rss_kb * 1024 / MB if sampler else None
    run.samples = sampler.samples if sampler else 0
    err.seek(0)
    out.seek(0)
    run.stderr = err.read().decode("utf-8", "replace")
    run.stdout = out.read().decode("utf-8", "replace")
    return run
