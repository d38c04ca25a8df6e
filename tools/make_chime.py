#!/usr/bin/env python3
"""Writes data/chime.wav, the default game's key sound: a short two-note
chime synthesised from sines (0.35 s, 44.1 kHz, mono, 16-bit). Only the
standard library is used, so the file can be made again anywhere:
    tools/make_chime.py [output path]
"""
import math
import struct
import sys
import wave

RATE = 44100
SECONDS = 0.35


def sample(t):
    # Two bell-like notes (E6, then B6 after 60 ms), each with a quieter
    # partial a twelfth above, a 4 ms attack and an exponential decay.
    value = 0.0
    for start, freq in ((0.0, 1318.5), (0.06, 1975.5)):
        u = t - start
        if u < 0:
            continue
        envelope = min(1.0, u / 0.004) * math.exp(-u * 14)
        value += envelope * (math.sin(2 * math.pi * freq * u) +
                             0.3 * math.sin(2 * math.pi * 3 * freq * u))
    # Fade the last 10 ms to silence so the sound ends without a click.
    tail = SECONDS - t
    if tail < 0.01:
        value *= tail / 0.01
    return 0.35 * value


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "data/chime.wav"
    frames = bytearray()
    for i in range(int(RATE * SECONDS)):
        v = max(-1.0, min(1.0, sample(i / RATE)))
        frames += struct.pack("<h", int(round(v * 32767)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
