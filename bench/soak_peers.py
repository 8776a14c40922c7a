#!/usr/bin/env python3
"""Peers for bench/soak.sh, all on the loopback interface, ending by themselves after SECONDS:
a POP3 server that answers every check (its message count grows every third check), and a
stream of traffic from one loopback socket to another at about RATE bytes per second.
Usage: soak_peers.py SECONDS PORTFILE [RATE]   (the server's port is written to PORTFILE, the
number of checks answered so far to PORTFILE.checks)"""
import socket
import sys
import threading
import time

seconds = float(sys.argv[1])
port_file = sys.argv[2]
rate = int(sys.argv[3]) if len(sys.argv) > 3 else 200_000
end = time.monotonic() + seconds
checks = 0


def serve_pop3(conn):
    global checks
    with conn:
        conn.settimeout(20)
        reader = conn.makefile("rb")
        try:
            conn.sendall(b"+OK soak ready\r\n")
            for line in reader:
                cmd = line.strip().upper()
                if cmd.startswith(b"STAT"):
                    checks += 1
                    with open(port_file + ".checks", "w") as f:
                        f.write(str(checks))
                    conn.sendall(b"+OK %d %d\r\n" % (checks // 3, 1000 * (checks // 3)))
                else:
                    conn.sendall(b"+OK\r\n")
        except OSError:
            pass


def pop3_server():
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(8)
    srv.settimeout(0.5)
    with open(port_file, "w") as f:
        f.write(str(srv.getsockname()[1]))
    while time.monotonic() < end:
        try:
            conn, _ = srv.accept()
        except socket.timeout:
            continue
        threading.Thread(target=serve_pop3, args=(conn,), daemon=True).start()
    srv.close()


def traffic():
    sink = socket.socket()
    sink.bind(("127.0.0.1", 0))
    sink.listen(1)
    src = socket.create_connection(sink.getsockname())
    dst, _ = sink.accept()
    chunk = b"\x5a" * 16384
    def drain():
        while dst.recv(65536):
            pass

    threading.Thread(target=drain, daemon=True).start()
    sent = 0
    start = time.monotonic()
    while time.monotonic() < end:
        src.sendall(chunk)
        sent += len(chunk)
        ahead = sent / rate - (time.monotonic() - start)
        if ahead > 0:
            time.sleep(ahead)
    src.close()


threading.Thread(target=traffic, daemon=True).start()
pop3_server()
