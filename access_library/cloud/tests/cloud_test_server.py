#!/usr/bin/env python3
"""A stand-in for the cloud service on 127.0.0.1, for the login tests.

Usage: cloud_test_server.py CERT KEY CONFIG LOG
Prints "PORT <n>" once it listens. CONFIG is JSON:
  users         {name: password}
  links         the "/userlinks" answer for a valid token
  authenticate  "ok" | "no_token" | "not_json" | "status_500"
  userlinks     "ok" | "not_array"
Each request appends one line to LOG (never a password or a token).
"""
import http.server
import json
import secrets
import ssl
import sys
import threading

cert, key, config_path, log_path = sys.argv[1:5]
with open(config_path, encoding="utf-8") as f:
    config = json.load(f)
valid_tokens = set()
log_lock = threading.Lock()


def log(line):
    with log_lock, open(log_path, "a", encoding="utf-8") as f:
        f.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        if self.path != "/authenticate":
            log("POST " + self.path)
            return self.answer(404, "{}")
        try:
            body = json.loads(raw.decode("utf-8"))
            keys = list(body.keys())
        except Exception:
            log("POST /authenticate bad-json")
            return self.answer(400, "{}")
        content_type = self.headers.get("Content-Type", "")
        if keys != ["username", "password"] or content_type != "application/json;charset=UTF-8":
            log("POST /authenticate bad-request")
            return self.answer(400, "{}")
        user = body["username"]
        accepted = config.get("users", {}).get(user) == body["password"]
        log("POST /authenticate user=%s %s" % (json.dumps(user), "accepted" if accepted else "refused"))
        if not accepted:
            return self.answer(401, '{"error":"denied"}')
        mode = config.get("authenticate", "ok")
        if mode == "status_500":
            return self.answer(500, "{}")
        if mode == "not_json":
            return self.answer(200, "this is not json")
        if mode == "no_token":
            return self.answer(200, '{"user":"x"}')
        token = "jwt-" + secrets.token_hex(16)
        valid_tokens.add(token)
        self.answer(200, json.dumps({"jwttoken": token, "expires": 3600}))

    def do_GET(self):
        if self.path != "/userlinks":
            log("GET " + self.path)
            return self.answer(404, "{}")
        authorization = self.headers.get("Authorization", "")
        token = authorization[len("Bearer "):] if authorization.startswith("Bearer ") else ""
        if token not in valid_tokens:
            log("GET /userlinks refused")
            return self.answer(401, "{}")
        log("GET /userlinks accepted")
        if config.get("userlinks", "ok") == "not_array":
            return self.answer(200, '{"links":[]}')
        self.answer(200, json.dumps(config.get("links", [])))


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
