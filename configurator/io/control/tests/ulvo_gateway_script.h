#pragma once
// The IoT gateway played by python3's http.server on 127.0.0.1 (with ssl
// for the cloud relay), for the tests of the gateway's I/O and pages.
//
// Answers: a JSON file {"METHOD /path": {"status": n, "body": text, "mode":
// "length" | "chunked" | "silence" | "fill", "size": n}}; "fill" sends a JSON
// string of exactly size bytes. Every request is appended to the record file
// as one JSON line {method, path, headers, body}.
inline const char* ulvo_gateway_script = R"(import http.server, json, os, ssl, sys, time
answers_file, record_file, port_file = sys.argv[1:4]
cert = sys.argv[4] if len(sys.argv) > 5 else None
key = sys.argv[5] if len(sys.argv) > 5 else None
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def handle_any(self):
        n = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(n).decode('utf-8') if n else ''
        with open(record_file, 'a') as f:
            f.write(json.dumps({'method': self.command, 'path': self.path, 'headers': dict(self.headers.items()), 'body': body}) + '\n')
        answers = json.load(open(answers_file))
        a = answers.get(self.command + ' ' + self.path.split('?')[0], {'status': 404, 'body': ''})
        mode = a.get('mode', 'length')
        if mode == 'silence':
            time.sleep(3)
            return
        data = a.get('body', '').encode('utf-8')
        if mode == 'fill':
            data = b'"' + b'a' * (a['size'] - 2) + b'"'
        self.send_response(a['status'])
        if mode == 'chunked':
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            step = 7 if len(data) < 1000 else 65536
            for i in range(0, len(data), step):
                part = data[i:i + step]
                self.wfile.write(b'%x\r\n' % len(part) + part + b'\r\n')
            self.wfile.write(b'0\r\n\r\n')
            return
        if a['status'] != 204:
            self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        if a['status'] != 204:
            self.wfile.write(data)
    do_GET = do_POST = do_PUT = do_DELETE = handle_any
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
if cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + '.tmp', 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + '.tmp', port_file)
server.serve_forever()
)";
