#!/usr/bin/env python3
"""Synthesises the game's sounds into assets/sounds/*.wav (16-bit mono, 22050 Hz).

    scripts/make_sounds.py          rewrite every sound
    scripts/make_sounds.py --check  exit 1 when a written file differs from what it would write

The files are committed; edit this script, run it, and commit both. Standard library only; a
fixed seed per sound, so every run writes the same bytes.

Mixing: every sound is scaled to the peak of its group, loud enough to fill a phone's speaker:
  - music loop               0.42 (ducked to 40 % while a one-shot effect plays)
  - flame burning loop       0.24
  - effects                  0.70 each at most; the explosion 0.85
A busy moment (music, flame loop and two effects at once) adds up past full scale: the
engine's mixer ends in a limiter that turns the whole mix down just enough at that moment
(AudioSystem::LIMITER_CEILING, about -1 dBFS) and lets it back up after, so nothing clips.
Cooking sounds are shorter than 0.4 s, so the next item never cuts one; music loops are
eight bars.
"""

import math
import random
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "assets" / "sounds"
RATE = 22050

MUSIC_PEAK = 0.42
LOOP_PEAK = 0.24
EFFECT_PEAK = 0.70
BOOM_PEAK = 0.85


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def add(into, sound, at=0.0, gain=1.0):
    start = int(round(at * RATE))
    if len(into) < start + len(sound):
        into.extend([0.0] * (start + len(sound) - len(into)))
    for i, v in enumerate(sound):
        into[start + i] += v * gain
    return into


def envelope(n, attack, release, curve=1.0):
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    out = []
    for i in range(n):
        e = 1.0
        if i < a:
            e = i / a
        if i > n - r:
            e = min(e, max(0.0, (n - i) / r))
        out.append(e ** curve)
    return out


def tone(freq, seconds, wave="sine", attack=0.005, release=0.05, sweep=None, decay=0.0):
    """A note; `sweep` is the frequency reached at the end (a glide), `decay` an exponential
    fade per second."""
    n = int(round(seconds * RATE))
    env = envelope(n, attack, release)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = freq if sweep is None else freq + (sweep - freq) * (i / max(1, n - 1))
        phase += f / RATE
        p = phase % 1.0
        if wave == "sine":
            v = math.sin(2 * math.pi * p)
        elif wave == "triangle":
            v = 4 * abs(p - 0.5) - 1
        elif wave == "square":
            v = 1.0 if p < 0.5 else -1.0
        elif wave == "saw":
            v = 2 * p - 1
        else:
            raise ValueError(wave)
        out.append(v * env[i] * math.exp(-decay * t))
    return out


def noise(seconds, seed, cutoff=1.0, attack=0.005, release=0.05, decay=0.0, cutoff_end=None):
    """White noise through a one-pole low-pass; `cutoff` 0..1 (1 = open), gliding to
    `cutoff_end`."""
    rng = random.Random(seed)
    n = int(round(seconds * RATE))
    env = envelope(n, attack, release)
    out = []
    y = 0.0
    for i in range(n):
        c = cutoff if cutoff_end is None else cutoff + (cutoff_end - cutoff) * (i / max(1, n - 1))
        y += (rng.uniform(-1, 1) - y) * c
        out.append(y * env[i] * math.exp(-decay * i / RATE))
    return out


def high_pass(sound, amount=0.95):
    out, prev_x, prev_y = [], 0.0, 0.0
    for x in sound:
        y = amount * (prev_y + x - prev_x)
        out.append(y)
        prev_x, prev_y = x, y
    return out


def normalised(sound, peak):
    top = max((abs(v) for v in sound), default=0.0)
    if top == 0:
        return sound
    return [v * peak / top for v in sound]


def crackle(seconds, seed, density, pitch=0.6):
    """Little random clicks: fat spitting in a pan, kernels popping."""
    rng = random.Random(seed)
    out = silence(seconds)
    t = 0.0
    while t < seconds - 0.02:
        click = noise(rng.uniform(0.004, 0.012), rng.randrange(1 << 30), cutoff=pitch, attack=0.0005, release=0.004)
        add(out, click, t, rng.uniform(0.3, 1.0))
        t += rng.expovariate(density)
    return out


# ---------------------------------------------------------------------------------------------
# The effects.

def start():
    s = tone(440, 0.09, "triangle", release=0.03)
    add(s, tone(660, 0.09, "triangle", release=0.03), 0.08)
    add(s, tone(880, 0.22, "triangle", release=0.12), 0.16)
    add(s, noise(0.3, 1, cutoff=0.2, attack=0.1, release=0.15), 0.0, 0.3)
    return normalised(s, EFFECT_PEAK)


def flame_ignite():
    # The flint wheel's scrape, then the gas catching.
    s = noise(0.05, 2, cutoff=0.9, attack=0.001, release=0.02)
    add(s, noise(0.35, 3, cutoff=0.08, cutoff_end=0.3, attack=0.03, release=0.2), 0.04, 1.6)
    return normalised(s, EFFECT_PEAK * 0.8)


def flame_loop():
    # A soft roar that repeats without a seam: the ends fade across each other.
    n = RATE
    body = noise(1.25, 4, cutoff=0.06, attack=0.0, release=0.0)
    flutter = [1.0 + 0.25 * math.sin(2 * math.pi * 6 * i / RATE) for i in range(len(body))]
    body = [b * f for b, f in zip(body, flutter)]
    fade = len(body) - n
    out = body[:n]
    for i in range(fade):
        w = i / fade
        out[i] = body[n + i] * (1 - w) + body[i] * w
    return normalised(out, LOOP_PEAK)


def flame_out():
    s = noise(0.22, 5, cutoff=0.25, cutoff_end=0.03, attack=0.002, release=0.15)
    return normalised(s, EFFECT_PEAK * 0.6)


def cook_chicken():
    # Roasting: crackle over a low warm hiss.
    s = noise(0.34, 6, cutoff=0.15, attack=0.01, release=0.16)
    add(s, crackle(0.32, 7, 60, 0.5), 0.0, 1.6)
    add(s, tone(520, 0.1, "sine", release=0.07, sweep=700), 0.0, 0.5)
    return normalised(s, EFFECT_PEAK)


def cook_steak():
    # A hot-plate sizzle: bright hiss that swells and dies.
    s = high_pass(noise(0.36, 8, cutoff=0.85, attack=0.01, release=0.22, decay=4))
    add(s, crackle(0.32, 9, 90, 0.9), 0.0, 0.7)
    return normalised(s, EFFECT_PEAK)


def cook_popcorn():
    s = silence(0.36)
    rng = random.Random(10)
    for i in range(5):
        at = 0.01 + i * 0.06 + rng.uniform(0, 0.015)
        add(s, tone(rng.uniform(500, 900), 0.04, "sine", attack=0.001, release=0.025, sweep=200), at)
        add(s, noise(0.02, 11 + i, cutoff=0.7, attack=0.0005, release=0.015), at, 0.6)
    return normalised(s, EFFECT_PEAK)


def boom():
    # A deep thump with a rumble that rolls off, and a crack on top.
    s = tone(90, 1.3, "sine", attack=0.002, release=0.6, sweep=30, decay=3)
    add(s, noise(1.3, 12, cutoff=0.5, cutoff_end=0.02, attack=0.001, release=0.8, decay=2.5), 0.0, 1.4)
    add(s, noise(0.08, 13, cutoff=1.0, attack=0.0005, release=0.05), 0.0, 0.8)
    return normalised(s, BOOM_PEAK)


def lighter_break():
    # Metal and plastic coming apart.
    s = noise(0.25, 14, cutoff=0.9, attack=0.001, release=0.2, decay=8)
    for f, at in ((1250, 0.0), (1870, 0.03), (990, 0.07)):
        add(s, tone(f, 0.3, "square", attack=0.001, release=0.2, decay=14), at, 0.25)
    add(s, tone(200, 0.35, "triangle", attack=0.001, release=0.2, sweep=70), 0.0, 0.8)
    return normalised(s, EFFECT_PEAK)


def doused():
    # Water thrown over the flame: a splash with a few drops, then the hiss of the fire dying.
    s = noise(0.18, 21, cutoff=0.55, cutoff_end=0.15, attack=0.002, release=0.12)
    rng = random.Random(22)
    for i in range(5):
        add(s, tone(rng.uniform(700, 1300), 0.05, "sine", attack=0.001, release=0.04, sweep=rng.uniform(1500, 2200)),
            0.03 + i * 0.035, 0.35)
    add(s, high_pass(noise(0.8, 23, cutoff=0.9, attack=0.03, release=0.5, decay=2.5), 0.9), 0.08, 0.8)
    return normalised(s, EFFECT_PEAK)


def gate_lit():
    # Two torches catching: a rising whoosh and a bright chord.
    s = noise(0.55, 15, cutoff=0.03, cutoff_end=0.4, attack=0.05, release=0.3)
    add(s, tone(523.25, 0.4, "triangle", release=0.25), 0.12, 0.35)
    add(s, tone(783.99, 0.4, "triangle", release=0.25), 0.16, 0.3)
    return normalised(s, EFFECT_PEAK)


def enemy_flee():
    # A startled squeak sliding away.
    s = tone(900, 0.12, "sine", release=0.03, sweep=1400)
    add(s, tone(1200, 0.28, "sine", release=0.15, sweep=300), 0.1)
    return normalised(s, EFFECT_PEAK * 0.8)


def finish():
    s = silence(0.01)
    for f, at in ((523.25, 0.0), (659.25, 0.07), (783.99, 0.14), (1046.5, 0.21)):
        add(s, tone(f, 0.45 - at, "triangle", release=0.2), at, 0.4)
    add(s, noise(0.5, 16, cutoff=0.5, attack=0.1, release=0.3), 0.0, 0.15)
    return normalised(s, EFFECT_PEAK)


def bowl_land():
    # A thud and the ring of a ceramic bowl.
    s = tone(140, 0.18, "sine", attack=0.001, release=0.1, sweep=80)
    add(s, tone(1480, 0.4, "sine", attack=0.001, release=0.3, decay=8), 0.0, 0.35)
    add(s, tone(2210, 0.3, "sine", attack=0.001, release=0.2, decay=10), 0.0, 0.2)
    return normalised(s, EFFECT_PEAK)


def tap():
    s = tone(1600, 0.05, "sine", attack=0.001, release=0.04, sweep=1100)
    add(s, noise(0.02, 17, cutoff=0.8, attack=0.0005, release=0.015), 0.0, 0.3)
    return normalised(s, EFFECT_PEAK * 0.6)


def bottle(n):
    # A cork pop and a note a step higher for every bottle.
    pitch = 392.0 * (2 ** ((2 * n) / 12))
    s = tone(300, 0.05, "sine", attack=0.001, release=0.03, sweep=900)
    add(s, tone(pitch, 0.25, "triangle", release=0.15), 0.04, 0.8)
    add(s, tone(pitch * 1.5, 0.2, "sine", release=0.12), 0.06, 0.3)
    return normalised(s, EFFECT_PEAK)


def chomp():
    s = silence(0.01)
    for at in (0.0, 0.14):
        add(s, noise(0.09, 18 + int(at * 100), cutoff=0.35, attack=0.002, release=0.06), at)
        add(s, tone(180, 0.08, "sine", attack=0.001, release=0.05, sweep=120), at, 0.5)
    return normalised(s, EFFECT_PEAK)


def verdict_yuck():
    # A sour, sinking buzz.
    s = tone(220, 0.5, "saw", release=0.2, sweep=150)
    add(s, tone(233, 0.5, "saw", release=0.2, sweep=155), 0.0, 0.7)
    return normalised(s, EFFECT_PEAK * 0.8)


def verdict_trash():
    s = tone(392, 0.16, "square", release=0.05)
    add(s, tone(311.13, 0.35, "square", release=0.2), 0.16)
    return normalised(s, EFFECT_PEAK * 0.7)


def verdict_cool():
    s = silence(0.01)
    for f, at in ((523.25, 0.0), (659.25, 0.1), (783.99, 0.2)):
        add(s, tone(f, 0.3, "triangle", release=0.15), at)
    return normalised(s, EFFECT_PEAK)


def verdict_nomnom():
    s = silence(0.01)
    for f, at, d in ((523.25, 0.0, 0.12), (659.25, 0.12, 0.12), (783.99, 0.24, 0.12), (1046.5, 0.36, 0.5)):
        add(s, tone(f, d, "triangle", release=0.05), at)
        add(s, tone(f * 2, d, "sine", release=0.05), at, 0.25)
    add(s, noise(0.7, 19, cutoff=0.6, attack=0.2, release=0.4), 0.2, 0.08)
    return normalised(s, EFFECT_PEAK)


def lose():
    s = silence(0.01)
    for f, at, d in ((392.0, 0.0, 0.2), (369.99, 0.2, 0.2), (349.23, 0.4, 0.2), (329.63, 0.6, 0.6)):
        add(s, tone(f, d, "triangle", release=0.08), at)
    return normalised(s, EFFECT_PEAK)


def button():
    s = tone(900, 0.04, "square", attack=0.001, release=0.03)
    add(s, tone(1350, 0.06, "sine", attack=0.001, release=0.04), 0.03, 0.6)
    return normalised(s, EFFECT_PEAK * 0.6)


def fade():
    s = noise(0.45, 20, cutoff=0.02, cutoff_end=0.2, attack=0.2, release=0.2)
    return normalised(s, EFFECT_PEAK * 0.5)


def bomb_warning():
    s = tone(1040, 0.07, "square", attack=0.002, release=0.03)
    add(s, tone(1040, 0.07, "square", attack=0.002, release=0.03), 0.12)
    return normalised(s, EFFECT_PEAK * 0.45)


# ---------------------------------------------------------------------------------------------
# Music: eight bars a level, looping. Bass, chords, a hat and a little tune in four phrases
# (the tune, the tune again, the tune a fourth up, the tune home to the root), each level in
# its own key and tempo.

MUSIC = {
    1: {"bpm": 112, "root": 60, "minor": False, "tune": [0, 4, 7, 4, 9, 7, 4, 2], "wave": "triangle"},
    2: {"bpm": 118, "root": 62, "minor": False, "tune": [7, 4, 0, 4, 5, 4, 2, 0], "wave": "triangle"},
    3: {"bpm": 96, "root": 57, "minor": True, "tune": [0, 3, 7, 3, 10, 7, 3, 5], "wave": "sine"},
    4: {"bpm": 124, "root": 64, "minor": True, "tune": [0, 7, 3, 7, 8, 7, 5, 3], "wave": "triangle"},
    5: {"bpm": 132, "root": 55, "minor": True, "tune": [0, 3, 5, 6, 7, 6, 5, 3], "wave": "saw"},
}
BARS = 8
PHRASE_SHIFT = [0, 0, 5, 0]  # semitones, per two-bar phrase


def midi(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def music(level):
    m = MUSIC[level]
    beat = 60.0 / m["bpm"]
    length = BARS * 4 * beat
    s = silence(length)
    third = 3 if m["minor"] else 4
    # A chord a bar: I IV V I, twice.
    chords = [(0, third, 7), (5, 5 + 3, 12), (7, 7 + 4, 14), (0, third, 7)] * 2
    for bar, chord in enumerate(chords):
        at = bar * 4 * beat
        for interval in chord:
            add(s, tone(midi(m["root"] + interval), 4 * beat * 0.95, "sine", attack=0.04, release=0.4), at, 0.12)
        # Bass on the beats, up an octave on the fourth.
        for b in range(4):
            note = m["root"] - 24 + chord[0] + (12 if b == 3 else 0)
            add(s, tone(midi(note), beat * 0.8, "triangle", attack=0.005, release=0.1, decay=2), at + b * beat, 0.5)
    for phrase, shift in enumerate(PHRASE_SHIFT):
        tune = [step + shift for step in m["tune"]]
        if phrase == len(PHRASE_SHIFT) - 1:
            tune[-1] = 0  # home
        for i, step in enumerate(tune):
            at = (phrase * 8 + i) * beat
            add(s, tone(midi(m["root"] + 12 + step), beat * 0.45, m["wave"], attack=0.005, release=0.12, decay=3),
                at, 0.16 if m["wave"] == "saw" else 0.28)
    for h in range(BARS * 8):
        add(s, noise(0.04, 100 + level * 50 + h % 16, cutoff=0.9, attack=0.001, release=0.03), h * beat / 2,
            0.06 if h % 2 else 0.1)
    # What rings past the end comes in at the start, so the loop has no seam.
    n = int(round(length * RATE))
    tail = s[n:]
    s = s[:n]
    for i, v in enumerate(tail):
        s[i % n] += v
    return normalised(s, MUSIC_PEAK)


def sounds():
    out = {
        "start": start(), "flame_ignite": flame_ignite(), "flame_loop": flame_loop(), "flame_out": flame_out(),
        "cook_chicken": cook_chicken(), "cook_steak": cook_steak(), "cook_popcorn": cook_popcorn(),
        "boom": boom(), "lighter_break": lighter_break(), "doused": doused(), "gate_lit": gate_lit(), "enemy_flee": enemy_flee(),
        "finish": finish(), "bowl_land": bowl_land(), "tap": tap(), "chomp": chomp(),
        "verdict_yuck": verdict_yuck(), "verdict_trash": verdict_trash(), "verdict_cool": verdict_cool(),
        "verdict_nomnom": verdict_nomnom(), "lose": lose(), "button": button(), "fade": fade(),
        "bomb_warning": bomb_warning(),
    }
    for n in range(1, 6):
        out["bottle%d" % n] = bottle(n)
    for level in MUSIC:
        out["music_level%d" % level] = music(level)
    return out


def wav(samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767))))) for v in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    return header + fmt + b"data" + struct.pack("<I", len(data)) + data


def main(argv):
    check = "--check" in argv[1:]
    stale = []
    OUT.mkdir(parents=True, exist_ok=True)
    for name, samples in sounds().items():
        path = OUT / (name + ".wav")
        content = wav(samples)
        if check:
            if not path.exists() or path.read_bytes() != content:
                stale.append(path.name)
        else:
            path.write_bytes(content)
    if check and stale:
        print("make_sounds: out of date (run scripts/make_sounds.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
