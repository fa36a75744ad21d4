#!/usr/bin/env python3
# Writes test_icon.cmap8: a 32x32 icon in the system palette (index 255 is
# transparent), an orange ring round a blue disk on a transparent ground.
import os

TRANSPARENT, BLUE, ORANGE = 255, 5, 198
pixels = bytearray()
for y in range(32):
    for x in range(32):
        d2 = (x - 15.5) ** 2 + (y - 15.5) ** 2
        pixels.append(BLUE if d2 <= 10 ** 2 else ORANGE if d2 <= 14 ** 2 else TRANSPARENT)
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "test_icon.cmap8"), "wb") as f:
    f.write(pixels)
