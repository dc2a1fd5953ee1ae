#!/usr/bin/env bash
# Makes the small pictures the card-sheet tests draw as logo and QR code
# (tests/fixtures/cards): the awkward kinds a host may drop into the resource folder.
#   alpha.png       RGBA, a fading disc on a transparent ground (needs the alpha mask)
#   interlaced.png  RGB, Adam7-interlaced
#   deep16.png      16 bits per channel RGBA
#   palette.png     palette colours with a transparent entry (tRNS)
#   wide.png        a 4:1 picture (sits centred in its square)
#   truncated.png   the first half of alpha.png
#   not_a_picture.png  plain text under a picture's name
#   cmyk.jpg        a four-channel CMYK JPEG (Adobe marker)
# Needs python3, a C compiler and libjpeg's headers at development time only; the tests read
# the committed files.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/fixtures/cards"
mkdir -p "$out"

python3 - "$out" <<'PY'
import struct, sys, zlib, math, os

out = sys.argv[1]

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

def png(path, width, height, depth, colour_type, rows, interlace=0, extra=b""):
    # rows: list of bytes per row (unfiltered samples)
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra)
        raw = b"".join(b"\x00" + r for r in rows)
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

def disc(x, y, w, h):
    dx, dy = (x - w / 2) / (w / 2), (y - h / 2) / (h / 2)
    d = math.sqrt(dx * dx + dy * dy)
    a = 0 if d >= 1 else int(255 * (1 - d))
    return (220, 40 + x * 3 % 200, 90 + y * 5 % 160, a)

W, H = 64, 48
rgba_rows = [bytes(v for x in range(W) for v in disc(x, y, W, H)) for y in range(H)]
png(os.path.join(out, "alpha.png"), W, H, 8, 6, rgba_rows)

# Adam7: seven passes of sub-images, each with its own filtered scanlines.
def adam7(path, width, height, pixel):
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, width, dx))
        ys = list(range(y0, height, dy))
        if not xs or not ys:
            continue
        for y in ys:
            raw += b"\x00" + bytes(v for x in xs for v in pixel(x, y))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 1)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

adam7(os.path.join(out, "interlaced.png"), 37, 29, lambda x, y: ((x * 7) % 256, (y * 9) % 256, 128))

deep_rows = [b"".join(struct.pack(">HHHH", x * 1000, y * 1300, 40000, 65535 if x > 4 else 20000) for x in range(40)) for y in range(40)]
png(os.path.join(out, "deep16.png"), 40, 40, 16, 6, deep_rows)

plte = chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255, 236, 72, 153, 15, 23, 42]))
trns = chunk(b"tRNS", bytes([0]))
pal_rows = [bytes((x // 8 + y // 8) % 4 for x in range(32)) for y in range(32)]
png(os.path.join(out, "palette.png"), 32, 32, 8, 3, pal_rows, extra=plte + trns)

wide_rows = [bytes((15, 23, 42) * 80) for y in range(20)]
png(os.path.join(out, "wide.png"), 80, 20, 8, 2, wide_rows)

with open(os.path.join(out, "alpha.png"), "rb") as f:
    whole = f.read()
with open(os.path.join(out, "truncated.png"), "wb") as f:
    f.write(whole[: len(whole) // 2])
with open(os.path.join(out, "not_a_picture.png"), "w") as f:
    f.write("This is not a picture.\n")
PY

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/cmyk.c" <<'C'
#include <stdio.h>
#include <jpeglib.h>
int main(int argc, char** argv)
{
    FILE* f = fopen(argv[1], "wb");
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 48;
    c.image_height = 32;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    jpeg_start_compress(&c, TRUE);
    unsigned char row[48 * 4];
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < 48; ++x) {
            row[x * 4] = (unsigned char)(x * 5);
            row[x * 4 + 1] = (unsigned char)(c.next_scanline * 7);
            row[x * 4 + 2] = 100;
            row[x * 4 + 3] = 30;
        }
        JSAMPROW rows[1] = { row };
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
    return 0;
}
C
cc -O1 -o "$work/cmyk" "$work/cmyk.c" -ljpeg
"$work/cmyk" "$out/cmyk.jpg"
ls -l "$out"
