#!/usr/bin/env python3
"""The browser build's sounds: every WAV of the assets' sounds folder as MP3 (lame, mono,
48 kbit/s), which every phone browser decodes through decodeAudioData, and sounds.json with
each sound's frames, rate and channels, so that the page can cut the decoded sound back to
exactly its WAV's frames (decoders differ in whether they drop the encoder's delay and
padding). The WAVs, written by scripts/make_sounds.py, stay the source.

usage: compress_sounds.py SOUNDS_DIR OUT_DIR
"""
import json
import pathlib
import subprocess
import sys
import wave

BITRATE = '48'


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: compress_sounds.py SOUNDS_DIR OUT_DIR')
    source, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    table = {}
    for wav in sorted(source.glob('*.wav')):
        try:
            with wave.open(str(wav)) as w:
                if w.getsampwidth() != 2:
                    sys.exit(f'compress_sounds.py: {wav}: {8 * w.getsampwidth()}-bit samples; 16-bit expected')
                table[wav.stem] = {'frames': w.getnframes(), 'rate': w.getframerate(), 'channels': w.getnchannels()}
        except wave.Error as e:
            sys.exit(f'compress_sounds.py: {wav}: not a WAV file this build can read ({e})')
        mp3 = out / (wav.stem + '.mp3')
        if mp3.exists() and mp3.stat().st_mtime >= wav.stat().st_mtime:
            continue
        mode = 'm' if table[wav.stem]['channels'] == 1 else 'j'
        try:
            subprocess.run(['lame', '--silent', '-m', mode, '-b', BITRATE, str(wav), str(mp3)], check=True)
        except FileNotFoundError:
            sys.exit('compress_sounds.py: lame is missing (scripts/setup web installs it)')
        except subprocess.CalledProcessError as e:
            sys.exit(f'compress_sounds.py: lame failed on {wav} with status {e.returncode}')
    for stale in out.glob('*.mp3'):
        if stale.stem not in table:
            stale.unlink()
    text = json.dumps(table, indent=1, sort_keys=True) + '\n'
    manifest = out / 'sounds.json'
    if not manifest.exists() or manifest.read_text() != text:
        manifest.write_text(text)


if __name__ == '__main__':
    main()
