#!/usr/bin/env python3
"""Finishes the browser build's site folder after each link of the game's module.

- The icons, drawn from page/icon.svg with rsvg-convert: 192 and 512 px, a maskable 512 px
  one (the picture inside the safe circle on a full background) and the 180 px
  apple-touch-icon (opaque, as iOS wants).
- index.html from page/, told the decoded size of each file it fetches (a compressed
  response's Content-Length is not that size).
- service-worker.js from page/, named after this build (a hash of every file it keeps), so a
  new build replaces the old one's cache whole.
- Precompressed copies (.br with brotli, .gz with gzip) of every file worth compressing, for a
  server that sends them with their Content-Encoding.

usage: finish_site.py SITE PAGE
"""
import gzip
import hashlib
import json
import pathlib
import subprocess
import sys

BACKGROUND = '#160c07'  # the page's own, as in the manifest
MODULE_FILES = ['emberchef.js', 'emberchef.wasm', 'emberchef.data']
PAGE_FILES = ['index.html', 'manifest.webmanifest', 'icon.svg']
ICONS = ['icon-192.png', 'icon-512.png', 'icon-maskable-512.png', 'apple-touch-icon.png']
COMPRESSED = ['index.html', 'manifest.webmanifest', 'icon.svg', 'service-worker.js'] + MODULE_FILES


def fail(text):
    sys.exit(f'finish_site.py: {text}')


def newer(source, target):
    return not target.exists() or source.stat().st_mtime > target.stat().st_mtime


def run(command):
    try:
        subprocess.run(command, check=True)
    except FileNotFoundError:
        fail(f'{command[0]} is missing (scripts/setup web installs it)')
    except subprocess.CalledProcessError as e:
        fail(f'{" ".join(command)} failed with status {e.returncode}')


def make_icons(site, page):
    svg = page / 'icon.svg'
    # name: (size of the picture, size of the page, background or None)
    icons = {
        'icon-192.png': (192, 192, None),
        'icon-512.png': (512, 512, None),
        # The safe zone of a maskable icon is the middle circle of 80% of its width.
        'icon-maskable-512.png': (384, 512, BACKGROUND),
        'apple-touch-icon.png': (180, 180, BACKGROUND),
    }
    for name, (picture, size, background) in icons.items():
        target = site / name
        if not newer(svg, target):
            continue
        margin = (size - picture) // 2
        command = ['rsvg-convert', '-w', str(picture), '-h', str(picture), '--page-width', str(size),
                   '--page-height', str(size), '--left', str(margin), '--top', str(margin)]
        if background:
            command += ['-b', background]
        run(command + ['-o', str(target), str(svg)])


def write_if_changed(path, text):
    if not path.exists() or path.read_text(encoding='utf-8') != text:
        path.write_text(text, encoding='utf-8')


def compress(site):
    for name in COMPRESSED:
        source = site / name
        br, gz = site / (name + '.br'), site / (name + '.gz')
        if newer(source, gz):
            with open(source, 'rb') as f, gzip.GzipFile(gz, 'wb', compresslevel=9, mtime=0) as out:
                out.write(f.read())
        if newer(source, br):
            run(['brotli', '-q', '11', '-f', '-o', str(br), str(source)])


def main():
    if len(sys.argv) != 3:
        fail('usage: finish_site.py SITE PAGE')
    site, page = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    for name in MODULE_FILES:
        if not (site / name).is_file():
            fail(f'{site / name} is missing: the game module is not linked yet')
    make_icons(site, page)

    sizes = {name: (site / name).stat().st_size for name in MODULE_FILES}
    index = (page / 'index.html').read_text(encoding='utf-8')
    if '@SIZES@' not in index:
        fail(f'{page / "index.html"} has no @SIZES@ for the files\' sizes')
    write_if_changed(site / 'index.html', index.replace('@SIZES@', json.dumps(sizes)))

    kept = PAGE_FILES + ICONS + MODULE_FILES
    digest = hashlib.sha256()
    for name in kept:
        digest.update(name.encode() + b'\0' + (site / name).read_bytes())
    worker = (page / 'service-worker.js').read_text(encoding='utf-8')
    for placeholder in ('@VERSION@', '@FILES@'):
        if placeholder not in worker:
            fail(f'{page / "service-worker.js"} has no {placeholder}')
    worker = worker.replace('@VERSION@', digest.hexdigest()[:16]).replace('@FILES@', json.dumps(['./'] + kept))
    write_if_changed(site / 'service-worker.js', worker)
    compress(site)


if __name__ == '__main__':
    main()
