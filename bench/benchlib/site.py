"""nubo-sim as the bench starts it, a relay in front of it noting the requests, and a real
web server (nginx, TLS, HTTP/2) in front of it as a provider's site has."""
import collections
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

from .common import fail
from .processes import boot_ms


class Site:
    def __init__(self, sim, folder, name="records", options=()):
        self.record = os.path.join(folder, name + ".jsonl")
        self.proc = subprocess.Popen([sim, "--port", "0", "--record", self.record, *options],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        m = re.match(r"port (\d+)", line)
        if not m:
            fail("nubo-sim did not start")
        self.port = int(m.group(1))
        self.base = f"http://127.0.0.1:{self.port}"
        self.curl_options = []
        self.hanging_port = None
        if any(o.startswith("--hanging-asset") for o in options):
            m = re.match(r"hanging-port (\d+)", self.proc.stdout.readline().decode())
            if not m:
                fail("nubo-sim gave no hanging port")
            self.hanging_port = int(m.group(1))
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(f"http://127.0.0.1:{self.port}/health", timeout=5) as answer:
            if answer.read() != b"ok":
                fail("nubo-sim is not healthy")

    def records(self):
        with open(self.record, encoding="utf-8") as f:
            return [line for line in f if line.strip()]

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class LoggingProxy:
    """A TCP relay in front of the site noting when each request and response begins."""

    REQUEST = re.compile(rb"(GET|POST) (/[^ ?]*)")

    def __init__(self, target_port):
        self.target = target_port
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(64)
        self.port = self.server.getsockname()[1]
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def note(self, kind, text):
        with self.lock:
            self.events.append((boot_ms(), kind, text))

    def take(self):
        with self.lock:
            events, self.events = self.events, []
        return events

    def accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            upstream = socket.create_connection(("127.0.0.1", self.target))
            for s in (client, upstream):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self.pump, args=(client, upstream, True), daemon=True).start()
            threading.Thread(target=self.pump, args=(upstream, client, False), daemon=True).start()

    def pump(self, source, sink, upward):
        try:
            while True:
                data = source.recv(1 << 16)
                if not data:
                    break
                if upward:
                    m = self.REQUEST.match(data)
                    if m:
                        self.note("request", m.group(1).decode() + " " + m.group(2).decode())
                elif data.startswith(b"HTTP/1.1 "):
                    self.note("response", data[9:12].decode())
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for s in (sink, source):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_tool(argv):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        fail(f"{argv[0]} failed (exit {done.returncode}): {done.stdout.decode('utf-8', 'replace')[-500:]}")


class TestCertificates:
    """A test CA and a server certificate from it for 127.0.0.1 and localhost, made with the
    openssl command in a folder of their own; a HOME whose NSS db trusts the CA, as the
    engine reads it ($HOME/.pki/nssdb), for the program's sends through the front."""

    CA_NICKNAME = "zirired-bench-ca"

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="zirired-bench-tls-")
        self.ca = os.path.join(self.folder, "ca.pem")
        self.certificate = os.path.join(self.folder, "server.pem")
        self.key = os.path.join(self.folder, "server.key")
        ca_key = os.path.join(self.folder, "ca.key")
        request = os.path.join(self.folder, "server.csr")
        extensions = os.path.join(self.folder, "server.ext")
        with open(extensions, "w", encoding="utf-8") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
        run_tool(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "7",
                  "-subj", "/CN=Zirired bench test CA", "-keyout", ca_key, "-out", self.ca,
                  "-addext", "basicConstraints=critical,CA:TRUE",
                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
        run_tool(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-subj", "/CN=127.0.0.1",
                  "-keyout", self.key, "-out", request])
        run_tool(["openssl", "x509", "-req", "-sha256", "-days", "7", "-in", request, "-CA", self.ca,
                  "-CAkey", ca_key, "-CAcreateserial", "-extfile", extensions, "-out", self.certificate])

    def home(self, folder):
        """A HOME trusting the CA, with the XDG folders under it; returns it."""
        home = os.path.join(folder, "home")
        nssdb = os.path.join(home, ".pki", "nssdb")
        os.makedirs(nssdb)
        run_tool(["certutil", "-N", "--empty-password", "-d", "sql:" + nssdb])
        run_tool(["certutil", "-A", "-t", "C,,", "-n", self.CA_NICKNAME, "-i", self.ca,
                  "-d", "sql:" + nssdb])
        for name in (".config", ".local/share", ".cache"):
            os.makedirs(os.path.join(home, name), exist_ok=True)
        os.makedirs(os.path.join(home, "runtime"), mode=0o700)
        return home

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class WebFront:
    """nginx on a free port of 127.0.0.1 as a reverse proxy in front of a Site, over TLS,
    with HTTP/2 or HTTP/1.1 only; everything it writes stays in its own temp folder."""

    # $server_protocol is what the client spoke to nginx; the agent tells curl from the engine.
    LOG_FORMAT = "'$server_protocol $request_method $uri $status \"$http_user_agent\"'"

    def __init__(self, site, certificates, http2=True):
        self.site = site
        self.http2 = http2
        self.served = None
        self.folder = tempfile.mkdtemp(prefix="zirired-bench-nginx-")
        # Workers run as nobody under root, and reach their temp folders through this one.
        os.chmod(self.folder, 0o711)
        self.access_log = os.path.join(self.folder, "access.log")
        self.error_log = os.path.join(self.folder, "error.log")
        self.curl_options = ["--cacert", certificates.ca, "--http2" if http2 else "--http1.1"]
        for attempt in range(5):  # the free port may be taken before nginx binds it
            self.port = free_port()
            config = os.path.join(self.folder, "nginx.conf")
            with open(config, "w", encoding="utf-8") as f:
                f.write(self.config(certificates))
            self.proc = subprocess.Popen(["nginx", "-p", self.folder, "-e", self.error_log, "-c", config],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            if self.wait_listening():
                break
            self.proc.wait()
        else:
            fail("nginx did not start: " + self.errors())
        self.base = f"https://127.0.0.1:{self.port}"

    def config(self, certificates):
        d = self.folder
        user = "user nobody nogroup;\n" if os.geteuid() == 0 else ""
        temps = "".join(f"    {kind}_temp_path {os.path.join(d, kind)};\n"
                        for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        return f"""{user}daemon off;
worker_processes 2;
pid {os.path.join(d, "nginx.pid")};
error_log {self.error_log} warn;
events {{
    worker_connections 1024;
}}
http {{
    log_format bench {self.LOG_FORMAT};
    access_log {self.access_log} bench;
{temps}    sendfile on;
    tcp_nodelay on;
    keepalive_timeout 65;
    gzip on;
    gzip_types text/css application/javascript text/javascript;
    server {{
        listen 127.0.0.1:{self.port} ssl{" http2" if self.http2 else ""};
        server_name 127.0.0.1 localhost;
        ssl_certificate {certificates.certificate};
        ssl_certificate_key {certificates.key};
        ssl_protocols TLSv1.2 TLSv1.3;
        location / {{
            proxy_pass http://127.0.0.1:{self.site.port};
            proxy_http_version 1.1;
            proxy_request_buffering off;
            client_max_body_size 0;
            proxy_set_header Host $http_host;
            proxy_set_header X-Forwarded-Proto https;
        }}
    }}
}}
"""

    def wait_listening(self, limit_s=10.0):
        deadline = time.monotonic() + limit_s
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                return False
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                time.sleep(0.02)
        self.proc.kill()
        return False

    def errors(self):
        try:
            with open(self.error_log, encoding="utf-8", errors="replace") as f:
                return f.read()[-1000:]
        except OSError:
            return "(no error log)"

    def records(self):
        return self.site.records()

    ASSET = re.compile(r"/static/(style|image)\d+\.")

    def requests(self):
        """{(protocol, "curl" or "engine", "style", "image" or "page"): count} from the access
        log, kept at the stop."""
        if self.served is not None:
            return self.served
        counts = collections.Counter()
        try:
            with open(self.access_log, encoding="utf-8", errors="replace") as f:
                for line in f:
                    fields = line.split(" ", 3)
                    if len(fields) < 4:
                        continue
                    agent = line.rsplit('"', 2)[-2] if line.count('"') >= 2 else ""
                    asset = self.ASSET.match(fields[2])
                    counts[(fields[0], "curl" if agent.startswith("curl/") else "engine",
                            asset.group(1) if asset else "page")] += 1
        except OSError:
            pass
        return counts

    def stop(self):
        if self.served is not None:
            return
        if self.proc.poll() is None:
            self.proc.terminate()  # nginx's fast shutdown
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.served = self.requests()
        shutil.rmtree(self.folder, ignore_errors=True)
