#!/usr/bin/env python3
"""A POP3 server for bench/footprint.sh: answers every session with a mailbox of three messages
(greeting, USER, PASS, STAT; CAPA lists nothing) and counts the sessions that reached STAT in
the file COUNT, so that the bench can tell the mail checks really happened.

Usage: pop3_load.py PORT COUNT
"""
import socketserver
import sys
import threading

PORT = int(sys.argv[1])
COUNT = sys.argv[2]
lock = threading.Lock()
sessions = 0


def counted():
    global sessions
    with lock:
        sessions += 1
        with open(COUNT, "w") as f:
            f.write("%d\n" % sessions)


class Session(socketserver.StreamRequestHandler):
    def handle(self):
        self.wfile.write(b"+OK ready\r\n")
        for line in self.rfile:
            word = line.split(b" ", 1)[0].strip().upper()
            if word == b"STAT":
                self.wfile.write(b"+OK 3 300\r\n")
                counted()
            elif word == b"CAPA":
                self.wfile.write(b"+OK\r\n.\r\n")
            elif word == b"QUIT":
                self.wfile.write(b"+OK\r\n")
                return
            else:
                self.wfile.write(b"+OK\r\n")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


with open(COUNT, "w") as f:
    f.write("0\n")
Server(("127.0.0.1", PORT), Session).serve_forever()
