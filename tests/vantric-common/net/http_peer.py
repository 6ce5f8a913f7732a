"""Scripted HTTP peer for the client tests: serves fixed responses on 127.0.0.1 only.

Prints the port it listens on, then serves until killed. With --tls CERT KEY every connection
is wrapped in TLS with that certificate."""
import socket
import ssl
import sys
import threading
import time

RESPONSES = {
    "/length": [b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"],
    "/lower": [b"HTTP/1.1 200 OK\r\ncontent-length: 5\r\nX-Other: 1\r\n\r\nhello"],
    "/chunked": [b"HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n"
                 b"4\r\nabcd\r\n3;ext=1\r\nefg\r\n0\r\n\r\n"],
    "/close": [b"HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", b"close-", b"delimited body"],
    "/404": [b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found"],
    "/http2": [b"HTTP/2 200\r\nContent-Length: 2\r\n\r\nok"],
    "/overrun": [b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntoo long body"],
    "/short": [b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"],
    "/zero": [b"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"],
    "/hugeheader": [b"HTTP/1.1 200 OK\r\nX-Big: " + b"a" * 100000 + b"\r\n\r\n"],
    "/bigbody": [b"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + b"z" * 5000],
    "/bigchunk": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" + b"z" * 5000
                  + b"\r\n0\r\n\r\n"],
    "/badchunk": [b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n"],
}


def serve(conn, tls_ctx):
    try:
        if tls_ctx is not None:
            conn = tls_ctx.wrap_socket(conn, server_side=True)
        request = b""
        while b"\r\n\r\n" not in request:
            data = conn.recv(4096)
            if not data:
                return
            request += data
        path = request.split(b" ")[1].decode()
        if path.startswith("/echo"):
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(request) + request)
        elif path.startswith("/silent"):
            # A stalled peer: the status line, then nothing while the connection stays open.
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc" if path == "/silent-body" else b"")
            time.sleep(20)
        elif path.startswith("/slow"):
            # A slow peer: the chunked response one byte at a time.
            for b in RESPONSES["/chunked"][0]:
                conn.sendall(bytes([b]))
                time.sleep(0.002)
        else:
            for i, piece in enumerate(RESPONSES.get(path, [b"HTTP/1.1 500 X\r\n\r\n"])):
                if i:
                    time.sleep(0.05)
                conn.sendall(piece)
        time.sleep(0.05)
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    tls_ctx = None
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        tls_ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_ctx.load_cert_chain(sys.argv[2], sys.argv[3])
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(16)
    print(srv.getsockname()[1], flush=True)
    while True:
        conn, _ = srv.accept()
        threading.Thread(target=serve, args=(conn, tls_ctx), daemon=True).start()


main()
