#!/usr/bin/env python3
"""Writes the program's icons: a mountain tarn under a sun, in a round badge.

    tools/draw-icons.py OUTPUT_FOLDER

writes icon100.ico (the 32 x 32 picture) and icon101.ico (the same picture
and a 16 x 16 one), 16 colours each. The pictures are the rows below, one
letter a pixel; change them and rebuild. The output depends on nothing else,
so the same rows always give the same bytes.
"""
import struct
import sys
from pathlib import Path

# The standard 16-colour palette, so the icons look the same on a 16-colour
# display. '.' is transparent.
PALETTE = {
    'k': (0x00, 0x00, 0x00),  # black
    'r': (0x80, 0x00, 0x00),  # maroon
    'G': (0x00, 0x80, 0x00),  # green
    'o': (0x80, 0x80, 0x00),  # olive
    'n': (0x00, 0x00, 0x80),  # navy
    'p': (0x80, 0x00, 0x80),  # purple
    't': (0x00, 0x80, 0x80),  # teal
    's': (0xC0, 0xC0, 0xC0),  # silver
    'g': (0x80, 0x80, 0x80),  # grey
    'R': (0xFF, 0x00, 0x00),  # red
    'L': (0x00, 0xFF, 0x00),  # lime
    'y': (0xFF, 0xFF, 0x00),  # yellow
    'b': (0x00, 0x00, 0xFF),  # blue
    'm': (0xFF, 0x00, 0xFF),  # fuchsia
    'c': (0x00, 0xFF, 0xFF),  # aqua
    'w': (0xFF, 0xFF, 0xFF),  # white
}
TRANSPARENT = '.'

LARGE = [
    "..............kkkk..............",
    "..........kkkkcccckkkk..........",
    "........kkcccccccccccckk........",
    ".......kcccccccccccccccck.......",
    ".....kkcccccccccccccccccckk.....",
    "....kkccccccwccccccccccyyykk....",
    "....kcccccccwcccccccccyyyyyk....",
    "...kcccccccwwwccccccccyyyyyck...",
    "..kcccccccwwwwwcccccccyyyyycck..",
    "..kccccccwswwwgwccccccwyyyccck..",
    ".kccccccswsswggwgccccwwwcccccck.",
    ".kcccccssssssgggggccwwswwccccck.",
    ".kccccsssssssggggggswsssgwcccck.",
    ".kcccssssssssggggggssssggggccck.",
    "kcccsssssssssggggggssssgggggccck",
    "kccssssssssssggggggssssggggggcck",
    "kcsssssssssssggggggssssgggggggck",
    "kGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGk",
    "kGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGk",
    ".knnnnnnnnnnnnnnnnnnnnnnnnnnnnk.",
    ".knnnbbbbnnnnnnnnnnnnnbbbnnnnnk.",
    ".knnnnnnnnnnnccccnnnnnnnnnnnnnk.",
    "..knnnnnnnnnnnnnnnnnnnnnnnnnnk..",
    "..knnnnnbbbnnnnnnnnnbbbbbnnnnk..",
    "...knnnnnnnnnnnnnnnnnnnnnnnnk...",
    "....knnnnnnnnbbbnnnnnnnncnnk....",
    "....kkLLLLLLLLLLLLLLLLLLLLkk....",
    ".....kkLLLLLLGLLLLLLLGLLLkk.....",
    ".......kGGGGGGGGGGGGGGGGk.......",
    "........kkGGGGGGGGGGGGkk........",
    "..........kkkkGGGGkkkk..........",
    "..............kkkk..............",
]

SMALL = [
    ".....kkkkkk.....",
    "...kkcccccckk...",
    "..kccccccccyyk..",
    ".kccccwccccyyyk.",
    ".kcccwwwcccyyck.",
    "kcccswwgcwccccck",
    "kccsssgggwwgccck",
    "kcssssgggssggcck",
    "kGGGGGGGGGGGGGGk",
    "knnnbbnnnnnbbnnk",
    "knnnnnnnccnnnnnk",
    ".knnbbnnnnnbnnk.",
    ".kkLLLLLLLLLLkk.",
    "..kkGGGGGGGGkk..",
    "...kkGGGGGGkk...",
    ".....kkkkkk.....",
]

COLOURS = list(PALETTE)


def image(rows):
    """One icon image: header, palette, 4-bit colours and the 1-bit mask."""
    size = len(rows)
    assert all(len(row) == size for row in rows), "rows must make a square"
    colour_stride = (size * 4 + 31) // 32 * 4
    mask_stride = (size + 31) // 32 * 4
    colours = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps run bottom-up
        line = bytearray(colour_stride)
        bits = bytearray(mask_stride)
        for x, pixel in enumerate(row):
            if pixel == TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
                index = 0
            else:
                index = COLOURS.index(pixel)
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        colours += line
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0,
                         len(colours) + len(mask), 0, 0, 0, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE.values())
    return size, header + palette + bytes(colours) + bytes(mask)


def icon_file(*pictures):
    images = [image(rows) for rows in pictures]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = len(data) + 16 * len(images)
    for size, bits in images:
        data += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(bits), offset)
        offset += len(bits)
    return data + b''.join(bits for _, bits in images)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    assert len(PALETTE) == 16
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    (out / 'icon100.ico').write_bytes(icon_file(LARGE))
    (out / 'icon101.ico').write_bytes(icon_file(LARGE, SMALL))


if __name__ == '__main__':
    main()
