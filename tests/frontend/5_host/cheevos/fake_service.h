// A fake achievements service on loopback, run by python3 as a child of the test.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// It records every request (method, path, body); identifies the content whose file it is given;
// accepts the password "hunter2 secret" and then the token TOKEN777, or the password "long token"
// and then the 100-character token kLongToken (and answers the password "no token" with a success
// that holds an empty token); serves the patch file, an unlock list and badge images; answers
// the first award with a 500; and, when asked to refuse a request ("patch:404"), answers every
// request of that name with that status, or ("login:big") with a success padded past what the
// program takes for it. Badges are small PNG pictures holding their own name, but for badge 00013,
// whose picture is a web page and whose locked picture claims to be 100000 pixels a side. Given a
// folder with cert.pem and key.pem it speaks TLS only, and records each connection it accepts
// ("TLS connection") before the handshake.

// Characters that a request carries percent-encoded, and more than 64 of them.
static const char *const kLongToken =
    "Long+Token/"
    "=0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqr";

static const char *const kFakeService = R"py(
import hashlib, http.server, struct, sys, urllib.parse, zlib
def png(text, w=2, h=2):
    def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    raw = b"".join(b"\0" + b"\x80\x40\x20" * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"tEXt", b"name\0" + text.encode()) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
log = open(sys.argv[1], "a", buffering=1)
known = hashlib.md5(open(sys.argv[2], "rb").read()).hexdigest() if len(sys.argv) > 2 else ""
patch = open(sys.argv[3], "rb").read() if len(sys.argv) > 3 else b"{}"
refuse = sys.argv[4].split(":") if len(sys.argv) > 4 and sys.argv[4] else ["", "0"]
LONG = "Long+Token/=0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqr"
awards = [0]
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n).decode()
        log.write("POST %s %s\n" % (self.path, body))
        q = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
        form = urllib.parse.parse_qs(body)
        r = q.get("r", [""])[0]
        if r == refuse[0] and refuse[1] == "big":
            pad = b"x" * ((5 << 20) if r == "patch" else 20000)
            return self.answer(200, b'{"Success":true,"Token":"TOKEN777","Pad":"' + pad + b'"}')
        if r == refuse[0]:
            return self.answer(int(refuse[1]), b"refused")
        if r == "awardachievement":
            awards[0] += 1
            if awards[0] == 1:
                return self.answer(500, b"oops")
        if r == "login":
            if form.get("p") == ["hunter2 secret"]:
                return self.answer(200, b'{"Success":true,"Token":"TOKEN777"}')
            if form.get("p") == ["no token"]:
                return self.answer(200, b'{"Success":true,"Token":""}')
            if form.get("p") == ["long token"] or form.get("t") == [LONG]:
                return self.answer(200, ('{"Success":true,"Token":"%s"}' % LONG).encode())
            return self.answer(200, b'{"Success":false,"Error":"Invalid password"}')
        if form.get("t") not in (["TOKEN777"], [LONG]) and r != "awardachievement":
            return self.answer(200, b'{"Success":false,"Error":"Bad token"}')
        if r == "patch":
            return self.answer(200, patch)
        if r == "unlocks":
            return self.answer(200, b'{"Success":true,"UserUnlocks":[14]}' if q.get("h") == ["0"] else b'{"Success":true,"UserUnlocks":[]}')
        self.answer(200, b'{"Success":true}')
    def do_GET(self):
        log.write("GET %s\n" % self.path)
        if self.path.startswith("/Badge/"):
            name = self.path[7:]
            if name == "00013.png":
                return self.answer(200, b"<html><body>Not found, but 200</body></html>" * 50)
            if name == "00013_lock.png":
                return self.answer(200, png(name, 100000, 1)[:60])
            return self.answer(200, png(name))
        q = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
        if q.get("r") == [refuse[0]]:
            return self.answer(int(refuse[1]), b"refused")
        if q.get("r") == ["gameid"]:
            gid = b"77" if q.get("m") == [known] else b"0"
            return self.answer(200, b'{"Success":true,"GameID":' + gid + b'}')
        self.answer(200, b'{"Success":true}')
class Server(http.server.HTTPServer):
    def get_request(self):
        c, a = self.socket.accept()
        if not tls:
            return c, a
        log.write("TLS connection\n")
        try:
            return tls.wrap_socket(c, server_side=True), a
        except OSError:
            c.close()
            raise
tls = None
if len(sys.argv) > 5 and sys.argv[5]:
    import ssl
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[5] + "/cert.pem", sys.argv[5] + "/key.pem")
s = Server(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
)py";

struct FakeService
{
    pid_t pid = -1;
    int port = 0;
    std::string log_path;
    explicit FakeService(const std::string &rom = "", const std::string &patch = "",
                         const std::string &refuse = "", const std::string &tls_dir = "")
    {
        const char *h = getenv("QV_TEST_HOME");
        std::string home = h ? h : "/tmp";
        std::string script = home + "/fake_service.py";
        log_path = home + "/fake_service.log";
        std::ofstream(script) << kFakeService;
        std::ofstream(log_path, std::ios::trunc).close();
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2(fds[1], 1);
            close(fds[0]);
            if (rom.empty())
                execlp("python3", "python3", script.c_str(), log_path.c_str(), (char *)nullptr);
            else
                execlp("python3", "python3", script.c_str(), log_path.c_str(), rom.c_str(),
                       patch.c_str(), refuse.c_str(), tls_dir.c_str(), (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        FILE *f = fdopen(fds[0], "r");
        if (f && fscanf(f, "%d", &port) != 1)
            port = 0;
        if (f)
            fclose(f);
    }
    ~FakeService()
    {
        if (pid > 0)
            kill(pid, SIGTERM);
    }
    std::vector<std::string> requests() const
    {
        std::ifstream in(log_path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};
