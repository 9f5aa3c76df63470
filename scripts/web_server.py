#!/usr/bin/env python3
"""Serves the browser build's site folder (scripts/web): each file as its precompressed .br or
.gz copy when the browser accepts that encoding, with the Content-Encoding, the original's
Content-Type and Vary: Accept-Encoding, so a first visit sends a fraction of the bytes.

usage: web_server.py DIRECTORY HOST PORT
"""
import email.utils
import functools
import http.server
import os
import sys

ENCODINGS = [('br', '.br'), ('gzip', '.gz')]


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
                      '.js': 'text/javascript', '.data': 'application/octet-stream'}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        accepted = [e.strip().split(';')[0] for e in self.headers.get('Accept-Encoding', '').split(',')]
        for encoding, suffix in ENCODINGS:
            if encoding in accepted and os.path.isfile(path + suffix) and os.path.isfile(path):
                modified = email.utils.formatdate(int(os.stat(path).st_mtime), usegmt=True)
                if self.headers.get('If-Modified-Since') == modified:
                    self.send_response(304)
                    self.send_header('Last-Modified', modified)
                    self.end_headers()
                    return None
                body = open(path + suffix, 'rb')
                self.send_response(200)
                self.send_header('Last-Modified', modified)
                self.send_header('Content-Type', self.guess_type(path))
                self.send_header('Content-Encoding', encoding)
                self.send_header('Content-Length', str(os.fstat(body.fileno()).st_size))
                self.send_header('Vary', 'Accept-Encoding')
                self.end_headers()
                return body
        return super().send_head()

    def end_headers(self):
        # Always asked again (answered from the browser's copy while unchanged): a new build
        # is seen at once.
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()


def main():
    if len(sys.argv) != 4:
        sys.exit('usage: web_server.py DIRECTORY HOST PORT')
    directory, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    handler = functools.partial(Handler, directory=directory)
    with http.server.ThreadingHTTPServer((host, port), handler) as server:
        server.serve_forever()


if __name__ == '__main__':
    main()
