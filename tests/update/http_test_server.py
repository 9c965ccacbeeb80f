#!/usr/bin/env python3
"""Answers GET requests on 127.0.0.1 with fixed responses, over HTTP or HTTPS, for the update
client's tests. Prints "port N" once it listens, logs every request as a JSON line, and exits
when its standard input closes, so it never outlives the test that started it.

Routes file: {"/path": {"status": 200, "headers": [["Name", "value"]], "body": "text"}}
("body_base64" for bytes); "{port}" in a header value stands for the server's own port.
"behaviour" changes what is sent:
  "garbage"       the body's bytes, or a fixed non-HTTP text, instead of a response;
  "cut"           a Content-Length "missing" bytes longer than the body, then the connection closes;
  "huge_header"   one header of "size" bytes;
  "many_headers"  "count" headers of about 100 bytes each.
A path without a route gets 404.
"""
import argparse
import base64
import json
import os
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    arguments = parser.parse_args()
    with open(arguments.routes, encoding="utf-8") as file:
        routes = json.load(file)
    log_lock = threading.Lock()

    class handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *values):
            pass

        def do_GET(self):
            with log_lock, open(arguments.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"path": self.path, "headers": list(self.headers.items())}) + "\n")
            route = routes.get(self.path) or routes.get(self.path.split("?")[0])
            if route is None:
                route = {"status": 404, "body": "not found"}
            if "body_base64" in route:
                body = base64.b64decode(route["body_base64"])
            else:
                body = route.get("body", "").encode("utf-8")
            behaviour = route.get("behaviour", "normal")
            self.close_connection = True
            if behaviour == "hang":
                # Never answers; the connection ends with the server.
                threading.Event().wait(route.get("seconds", 60))
                return
            if behaviour == "garbage":
                self.wfile.write(body or b"\x00\x01 this is not HTTP at all \xff\xfe\r\n\r\n")
                self.wfile.flush()
                return
            status = route.get("status", 200)
            self.send_response_only(status)
            names = set()
            for name, value in route.get("headers", []):
                names.add(name.lower())
                self.send_header(name, value.replace("{port}", str(self.server.server_address[1])))
            if behaviour == "huge_header":
                self.send_header("X-Huge", "h" * route["size"])
            if behaviour == "many_headers":
                for index in range(route["count"]):
                    self.send_header("X-Filler-%d" % index, "f" * 100)
            if status not in (204, 304) and "content-length" not in names:
                missing = route.get("missing", 1000) if behaviour == "cut" else 0
                self.send_header("Content-Length", str(len(body) + missing))
            self.send_header("Connection", "close")
            self.end_headers()
            if status not in (204, 304):
                self.wfile.write(body)
            self.wfile.flush()

    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    # Clients that hang up early are part of the tests, not faults of the server.
    server.handle_error = lambda request, address: None
    if arguments.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(arguments.cert, arguments.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    def stop_when_parent_goes():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=stop_when_parent_goes, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
