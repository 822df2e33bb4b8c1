"""Section 11: « Aperçu… » on a PDF of 100 pages (bench/previewopen)."""
from .common import fail, log
from .figures import Figure
from .processes import measure

PREVIEW_MS = 300  # the click to the first page shown
PREVIEW_PAGES = 100


class Preview:
    """Needs no site: --only-preview runs this alone (the window's engine starts, idle)."""

    def measure_preview(self):
        n = self.runs(5)
        log(f"== « Aperçu… » on a PDF of {PREVIEW_PAGES} pages, {n} times in one window")
        program = self.binary("bench", "previewopen")
        env = dict(self.env)
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        run = measure([program, str(n), str(PREVIEW_PAGES)], env, getattr(self, "keep", set()), cwd=self.work)
        if run.rc != 0:
            log(run.stderr[-2000:])
            fail("previewopen failed")
        self.preview = {}
        for line in run.stdout.splitlines():
            name, value = line.split()
            self.preview.setdefault(name, []).append(float(value))

    def report_preview(self):
        t = self.table
        t.section(f"11. « Aperçu… » on a lone PDF of {PREVIEW_PAGES} pages "
                  "(bench/previewopen, offscreen, the same window each run)")
        shown = Figure(self.preview.get("preview-ms", []), "ms")
        t.add("The click → the first page painted with its text", shown.text(),
              target=f"≤ {PREVIEW_MS} ms", met=shown.ok and shown.median <= PREVIEW_MS)
        first = self.preview.get("preview-ms", [None])[0]
        t.add("… the first preview of the window", "n/a" if first is None else f"{first:.1f} ms")
        pages = self.preview.get("pages", [])
        t.add("Pages in the preview's title", f"{pages[0]:.0f}" if pages else "n/a")
