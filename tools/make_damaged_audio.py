#!/usr/bin/env python3
"""Makes damaged variants of small valid audio files, for the test that feeds each of them to
the folder import and to playback in a process of its own.

usage: make_damaged_audio.py OUT_DIR SEED...
       make_damaged_audio.py --import-shapes OUT_DIR M4A_SEED MP3_SEED WAV_SEED
       make_damaged_audio.py --play-shapes OUT_DIR SEED...   (holes of zeros, surround songs)
       make_damaged_audio.py --many-comments OUT_FILE OGG_SEED COUNT   (for the benchmarks)

Every variant is written to OUT_DIR (made if missing) under a name that says what was done to
which seed. Nothing is downloaded and nothing random is left to chance: the same seeds give the
same variants. Only the standard library is used.
"""
import math
import os
import random
import struct
import sys
import zlib


def box(name, payload=b""):
    return struct.pack(">I", 8 + len(payload)) + name + payload


def truncations(data):
    n = len(data)
    points = {0, 1, 4, 8, 11, 12, 16, 36, 44, 45, 100, 128, 1000, 4096, n // 4, n // 2,
              (3 * n) // 4, n - 1, n - 7}
    return [(f"cut{p}", data[:p]) for p in sorted(points) if 0 <= p < n]


def flips(data, rng, count):
    out = []
    for i in range(count):
        b = bytearray(data)
        # Half of them in the headers, where the parsers decide on sizes and counts.
        span = min(len(b), 2048) if i % 2 == 0 else len(b)
        for _ in range(1 + i % 4):
            at = rng.randrange(span)
            b[at] = rng.choice((0x00, 0xff, 0x7f, 0x80, b[at] ^ 0xff, rng.randrange(256)))
        out.append((f"flip{i}", bytes(b)))
    return out


def id3_size(n):
    return bytes(((n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f))


def id3v2(frames, declared=None):
    body = b"".join(frames)
    size = len(body) if declared is None else declared
    return b"ID3\x04\x00\x00" + id3_size(size) + body


def text_frame(fid, text, declared=None):
    payload = b"\x03" + text
    size = len(payload) if declared is None else declared
    return fid + id3_size(size) + b"\x00\x00" + payload


def crafted_mp3(data):
    audio = data
    if data[:3] == b"ID3":
        s = data[6:10]
        audio = data[10 + ((s[0] << 21) | (s[1] << 14) | (s[2] << 7) | s[3]):]
    big = b"T" * (16 * 1024)
    return [
        ("title16k", id3v2([text_frame(b"TIT2", big)]) + audio),  # valid
        ("title64k", id3v2([text_frame(b"TIT2", big * 4)]) + audio),  # valid
        ("frame_past_tag", id3v2([text_frame(b"TIT2", b"Song", declared=0x0fffffff)]) + audio),
        ("frame_size_zero", id3v2([text_frame(b"TIT2", b"Song", declared=0)]) + audio),
        ("tag_past_file", id3v2([text_frame(b"TIT2", b"Song")], declared=0x0fffffff) + audio),
        ("tag_only", id3v2([text_frame(b"TIT2", b"Song")])),
        ("sync_only", b"\xff\xfb\x90\x64" * 4096),
    ]


def riff_chunks(data):
    at, out = 12, []
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        out.append((cid, at, size))
        at += 8 + size + (size & 1)
    return out


def crafted_wav(data):
    chunks = dict((c, (a, s)) for c, a, s in riff_chunks(data))
    if b"fmt " not in chunks:
        return []
    fmt = chunks[b"fmt "][0] + 8
    out = []

    def patched(offset, fmt_chars, value):
        b = bytearray(data)
        struct.pack_into(fmt_chars, b, offset, value)
        return bytes(b)

    out.append(("channels0", patched(fmt + 2, "<H", 0)))
    out.append(("channels9", patched(fmt + 2, "<H", 9)))
    out.append(("channels65535", patched(fmt + 2, "<H", 65535)))
    out.append(("rate1", patched(fmt + 4, "<I", 1)))
    out.append(("rate0", patched(fmt + 4, "<I", 0)))
    out.append(("rate4g", patched(fmt + 4, "<I", 0xffffffff)))
    out.append(("bits0", patched(fmt + 14, "<H", 0)))
    out.append(("blockalign0", patched(fmt + 12, "<H", 0)))
    out.append(("format_odd", patched(fmt, "<H", 0x1234)))
    if b"data" in chunks:
        out.append(("data_size_huge", patched(chunks[b"data"][0] + 4, "<I", 0xfffffff0)))
    # A sampler chunk that declares more loops than it holds.
    smpl = b"smpl" + struct.pack("<I", 36) + struct.pack("<9I", 0, 0, 0, 60, 0, 0, 0, 100000, 0)
    riff = bytearray(data + smpl)
    struct.pack_into("<I", riff, 4, len(riff) - 8)
    out.append(("smpl_loops", bytes(riff)))
    return out


def find_boxes(data, name):
    at, found = 0, []
    while True:
        at = data.find(name, at)
        if at < 4:
            return found
        found.append(at - 4)
        at += 4


def crafted_mp4(data):
    out = []
    first = struct.unpack(">I", data[:4])[0] if len(data) >= 8 else 0
    huge = b"\x00\x00\x00\x01free" + struct.pack(">Q", 0x7ffffffffffffff0)
    out.append(("huge_box_end", data + huge))
    if 8 <= first < len(data):
        out.append(("huge_box_after_ftyp", data[:first] + huge + data[first:]))
        levels = 55000
        total = 8 * levels + 8
        nested = b"".join(struct.pack(">I", total - 8 * i) + b"moov" for i in range(levels))
        out.append(("deep_nesting", data[:first] + nested + box(b"free")))
        out.append(("many_boxes", data + box(b"free") * 60000))
    out.append(("box_size_tiny", b"\x00\x00\x00\x04ftyp" + data[8:]))
    for entry in find_boxes(data, b"alac")[:1] + find_boxes(data, b"mp4a")[:1]:
        kind = data[entry + 4:entry + 8].decode()
        for label, rate in (("rate1", 1), ("rate0", 0)):
            b = bytearray(data)
            struct.pack_into(">I", b, entry + 32, rate << 16)
            if kind == "alac":
                cookie = data.find(b"alac", entry + 8)
                if cookie > 0:
                    struct.pack_into(">I", b, cookie + 8 + 20, rate)
            out.append((f"{kind}_{label}", bytes(b)))
        b = bytearray(data)
        struct.pack_into(">H", b, entry + 24, 0)
        if kind == "alac":
            cookie = data.find(b"alac", entry + 8)
            if cookie > 0:
                b[cookie + 8 + 9] = 0
        out.append((f"{kind}_channels0", bytes(b)))
    esds = data.find(b"esds")
    if esds > 0:
        tag = data.find(b"\x05", esds + 8)
        if 0 < tag < len(data) - 8:
            at = tag + 1
            while data[at] & 0x80:
                at += 1
            asc = at + 1
            for label, freq, ch in (("aac_rate7350", 12, 1), ("aac_rate_bad", 13, 1),
                                    ("aac_channels0", 4, 0), ("aac_channels15", 4, 15)):
                b = bytearray(data)
                obj = b[asc] >> 3
                b[asc] = (obj << 3) | (freq >> 1)
                b[asc + 1] = ((freq & 1) << 7) | (ch << 3) | (b[asc + 1] & 7)
                out.append((label, bytes(b)))
    return out


# ---- Ogg pages: comment headers of any size ----------------------------------------------

def _ogg_crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else r << 1
        table.append(r & 0xffffffff)
    return table


OGG_CRC = _ogg_crc_table()


def ogg_crc(data):
    crc = 0
    for b in data:
        crc = ((crc << 8) & 0xffffffff) ^ OGG_CRC[(crc >> 24) ^ b]
    return crc


def ogg_pages(data):
    """Each page of an Ogg file: (flags, granule, serial, lacing values, body)."""
    at = 0
    while at + 27 <= len(data) and data[at:at + 4] == b"OggS":
        count = data[at + 26]
        lacing = list(data[at + 27:at + 27 + count])
        body = data[at + 27 + count:at + 27 + count + sum(lacing)]
        granule, serial = struct.unpack("<qI", data[at + 6:at + 18])
        yield data[at + 5], granule, serial, lacing, body
        at += 27 + count + sum(lacing)


def ogg_page(serial, sequence, granule, flags, lacing, body):
    head = b"OggS" + bytes((0, flags)) + struct.pack("<qII", granule, serial, sequence)
    head += b"\0\0\0\0" + bytes((len(lacing),)) + bytes(lacing)
    return head[:22] + struct.pack("<I", ogg_crc(head + body)) + head[26:] + body


def with_comments(data, comments):
    """The Ogg Vorbis or Opus file `data` with a comment header of `comments`: its header
    packets on pages of their own, its audio pages as they were (numbered on)."""
    pages = list(ogg_pages(data))
    serial = pages[0][2]
    packets, current, audio_from = [], b"", None
    for i, (_, _, _, lacing, body) in enumerate(pages):
        at = 0
        for n in lacing:
            current += body[at:at + n]
            at += n
            if n < 255:
                packets.append(current)
                current = b""
        heads = 3 if packets[0].startswith(b"\x01vorbis") else 2
        if len(packets) >= heads:
            audio_from = i + 1
            break
    vorbis = packets[0].startswith(b"\x01vorbis")
    vendor = b"tunelot"
    header = (b"\x03vorbis" if vorbis else b"OpusTags") + struct.pack("<I", len(vendor)) + vendor
    header += struct.pack("<I", len(comments))
    header += b"".join(struct.pack("<I", len(c)) + c for c in comments)
    header += b"\x01" if vorbis else b""
    out, sequence = b"", 0
    for packet in [packets[0], header] + packets[2:heads]:
        lacing = [255] * (len(packet) // 255) + [len(packet) % 255]
        at = 0
        for first in range(0, len(lacing), 255):
            part = lacing[first:first + 255]
            flags = (1 if first else 0) | (2 if sequence == 0 else 0)
            granule = 0 if first + 255 >= len(lacing) else -1
            out += ogg_page(serial, sequence, granule, flags, part, packet[at:at + sum(part)])
            at += sum(part)
            sequence += 1
    for flags, granule, _, lacing, body in pages[audio_from:]:
        out += ogg_page(serial, sequence, granule, flags, lacing, body)
        sequence += 1
    return out


def many_comments(count):
    """count comments of names of their own: FFmpeg searched all before each new name."""
    return [b"C%d=x" % i for i in range(count)]


def crafted_ogg(data):
    if data[:4] != b"OggS" or b"\x01vorbis" not in data[:64]:
        return []
    return [("comments100k", with_comments(data, many_comments(100000)))]


def crafted(ext, data):
    if ext == "mp3":
        return crafted_mp3(data)
    if ext == "wav":
        return crafted_wav(data)
    if ext in ("m4a", "mp4"):
        return crafted_mp4(data)
    if ext == "ogg":
        return crafted_ogg(data)
    return []


def write(out_dir, name, data):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)


# ---- Shapes for decoding at play: holes of zeros, surround songs --------------------------
# Written by `make_damaged_audio.py --play-shapes OUT_DIR SEED...`, apart from the corpus above:
# the holes are sparse files of gigabytes (they take no room on the disk, but a reader that
# walks them takes minutes), and the surround seeds are 40 s songs, given a few variants only.

GB = 1 << 30


def sparse(path, parts, size):
    """A file of `size` bytes holding each (offset, bytes) of `parts`; the rest is a hole."""
    with open(path, "wb") as f:
        for offset, data in parts:
            f.seek(offset)
            f.write(data)
        f.truncate(size)


def id3_end(data):
    if data[:3] != b"ID3" or len(data) < 10:
        return 0
    s = data[6:10]
    return 10 + ((s[0] << 21) | (s[1] << 14) | (s[2] << 7) | s[3])


def holes(out_dir, stem, ext, data):
    """Zeros after the sound (a file grown after its import, a download never finished) and
    before it (a file whose start was lost), and between an mp3's tag and its frames."""
    n = len(data)

    def path(label):
        return os.path.join(out_dir, f"{stem}{ext}.{label}{ext}")

    sparse(path("hole_after"), [(0, data)], n + 2 * GB)
    sparse(path("hole_before"), [(2 * GB, data)], 2 * GB + n)
    tag = id3_end(data)
    if 0 < tag < n:
        sparse(path("hole_after_tag"), [(0, data[:tag]), (tag + 2 * GB, data[tag:])], n + 2 * GB)


def wav_extensible(channels, mask, rate, seconds, bits, tones, float_samples, audible=None):
    """A WAVE_FORMAT_EXTENSIBLE file's bytes, each channel a tone of its own; after `audible`
    seconds the rest of the data is left for a hole (the bytes returned stop there)."""
    block = channels * bits // 8
    frames = int(rate * seconds)
    data_bytes = frames * block
    sub = b"\x03\x00" if float_samples else b"\x01\x00"
    fmt = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * block, block, bits, 22, bits,
                      mask) + sub + bytes.fromhex("000000001000800000aa00389b71")
    head = b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + data_bytes) + b"WAVE"
    head += b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", data_bytes)
    shown = frames if audible is None else int(rate * audible)
    out = bytearray()
    for i in range(shown):
        t = i / rate
        for c in range(channels):
            v = 0.25 * math.sin(2 * math.pi * tones[c] * t)
            out += struct.pack("<f", v) if float_samples else struct.pack("<h", int(v * 32767))
    return head + bytes(out), len(head) + data_bytes


def surround(out_dir, seeds, rng):
    """The surround seeds valid, cut short and with bytes flipped, and WAV files of 5.1 float and
    7.1 16-bit sound (a long one mostly silence, a hole of the sparse file)."""
    for path in seeds:
        with open(path, "rb") as f:
            data = f.read()
        stem, ext = os.path.splitext(os.path.basename(path))
        n = len(data)
        variants = [("valid", data), ("cut_quarter", data[:n // 4]), ("cut_half", data[:n // 2])]
        variants += flips(data, rng, 4)
        if b"OpusHead" in data[:64]:
            variants.append(("tags100k", with_comments(data, many_comments(100000))))
        for label, bytes_ in variants:
            write(out_dir, f"{stem}{ext}.{label}{ext}", bytes_)
    tones6 = (500, 700, 1100, 60, 1300, 1700)
    tones8 = tones6 + (1900, 2300)
    short, _ = wav_extensible(6, 0x3F, 48000, 1, 32, tones6, True)
    write(out_dir, "surround51_float.wav", short)
    short, _ = wav_extensible(8, 0x63F, 44100, 1, 16, tones8, False)
    write(out_dir, "surround71_pcm.wav", short)
    head, size = wav_extensible(6, 0x3F, 48000, 40, 32, tones6, True, audible=0.5)
    sparse(os.path.join(out_dir, "surround51_float_long.wav"), [(0, head)], size)


def play_shapes(out_dir, seeds):
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(20240612)
    plain = [p for p in seeds if "surround" not in os.path.basename(p)]
    for path in plain:
        with open(path, "rb") as f:
            data = f.read()
        stem, ext = os.path.splitext(os.path.basename(path))
        holes(out_dir, stem, ext, data)
    mp3 = [p for p in plain if p.endswith(".mp3")]
    if mp3:
        with open(mp3[0], "rb") as f:
            data = f.read()
        # Grown between its import and its play by far more than any song.
        sparse(os.path.join(out_dir, "grown_8gb.mp3"), [(0, data)], len(data) + 8 * GB)
    surround(out_dir, [p for p in seeds if "surround" in os.path.basename(p)], rng)


# ---- End of the shapes for decoding at play ---------------------------------------------


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--many-comments":
        with open(sys.argv[3], "rb") as f:
            write(".", sys.argv[2], with_comments(f.read(), many_comments(int(sys.argv[4]))))
        return
    if len(sys.argv) >= 2 and sys.argv[1] == "--import-shapes":
        return import_shapes_main(sys.argv[2:])
    if len(sys.argv) > 1 and sys.argv[1] == "--play-shapes":
        if len(sys.argv) < 4:
            sys.exit(__doc__)
        play_shapes(sys.argv[2], sys.argv[3:])
        return
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out_dir, seeds = sys.argv[1], sys.argv[2:]
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(20240611)
    extensions = ("mp3", "ogg", "wav", "m4a", "mp4")
    for path in seeds:
        with open(path, "rb") as f:
            data = f.read()
        stem, ext = os.path.splitext(os.path.basename(path))
        ext = ext[1:].lower()
        stem = stem.replace(" ", "_")
        variants = [("valid", data)] + truncations(data) + flips(data, rng, 12)
        variants += crafted(ext, data)
        for label, bytes_ in variants:
            write(out_dir, f"{stem}.{ext}.{label}.{ext}", bytes_)
        # The same content under every other audio name: the name must not decide the parser.
        for other in extensions:
            if other != ext:
                write(out_dir, f"{stem}.{ext}.as.{other}", data)
    for ext in extensions:
        write(out_dir, f"empty.{ext}", b"")
        write(out_dir, f"garbage_small.{ext}", bytes(rng.randrange(256) for _ in range(700)))
        write(out_dir, f"garbage_large.{ext}", rng.randbytes(200000))
        write(out_dir, f"text.{ext}", b"These are the notes, not the song.\n" * 50)
    os.mkdir(os.path.join(out_dir, "folder.mp3"))
    fifo = os.path.join(out_dir, "fifo.mp3")
    os.mkfifo(fifo)
    os.symlink("fifo.mp3", os.path.join(out_dir, "link_to_fifo.m4a"))
    os.symlink("no_such_file.ogg", os.path.join(out_dir, "dangling.ogg"))
    os.symlink("/dev/zero", os.path.join(out_dir, "device.wav"))


# ---------------------------------------------------------------------------------------------
# Import shapes: files that once crashed or stalled the folder import's tag reading, each meant
# to end in a song within its time limit. They go through the import alone (the probe's
# --import), since some of them (holes of gigabytes) are no songs to play.
#
#   make_damaged_audio.py --import-shapes OUT_DIR M4A_SEED MP3_SEED WAV_SEED
# ---------------------------------------------------------------------------------------------

NEST_LEVELS = 100000


def nested_boxes(name, levels=NEST_LEVELS):
    """levels boxes called name, each holding the next, around one empty box."""
    return b"".join(struct.pack(">I", 8 * (levels - i) + 8) + name
                    for i in range(levels)) + box(b"free")


def box_header(name, size):
    return struct.pack(">I", size) + name


def id3_frame(fid, payload, version=4):
    size = id3_size(len(payload)) if version == 4 else struct.pack(">I", len(payload))
    return fid + size + b"\x00\x00" + payload


def nested_chapters(inner, levels=NEST_LEVELS):
    """levels CHAP frames (ID3v2.4), each holding the next, around inner; outside in."""
    sizes, size = [], len(inner)
    for _ in range(levels):
        sizes.append(18 + size)
        size = 10 + sizes[-1]
    heads = (b"CHAP" + id3_size(n) + b"\x00\x00" + b"a\x00" + b"\x00" * 16
             for n in reversed(sizes))
    return b"".join(heads) + inner


def wav_with_chunk(wav, cid, payload):
    chunk = cid + struct.pack("<I", len(payload)) + payload + (b"\x00" if len(payload) % 2 else b"")
    out = bytearray(wav + chunk)
    struct.pack_into("<I", out, 4, len(out) - 8)
    return bytes(out)


def without_id3(mp3):
    if mp3[:3] != b"ID3":
        return mp3
    s = mp3[6:10]
    return mp3[10 + ((s[0] << 21) | (s[1] << 14) | (s[2] << 7) | s[3]):]


def write_after_hole(path, hole, data):
    """data after `hole` bytes of zeros that take no disk (a sparse file)."""
    with open(path, "wb") as f:
        f.truncate(hole)
        f.seek(hole)
        f.write(data)


def zlib_bomb(size):
    """zlib data of `size` bytes of one letter: a thousandth of that."""
    packer = zlib.compressobj(9)
    chunk = b"A" * (1 << 20)
    out = b"".join(packer.compress(chunk) for _ in range(size >> 20))
    return out + packer.flush()


def packed_frame(fid, packed, size):
    """An ID3v2.4 frame of zlib data that inflates to `size` bytes (compressed, with its
    data-length field)."""
    payload = id3_size(size) + packed
    return fid + id3_size(len(payload)) + b"\x00\x09" + payload


def import_shapes(out_dir, m4a, mp3, wav):
    first = struct.unpack(">I", m4a[:4])[0]
    traks = nested_boxes(b"trak")
    bare = m4a[:first] + traks
    appended = m4a + traks
    # A nest under every name that brings it to TagLib's MP4 parser, by name or by content.
    for name in ("nest_bare.ogg", "nest_bare.mp3", "nest_bare.wav", "nest_bare.m4a", "nest_bare"):
        write(out_dir, name, bare)
    for name in ("nest_appended.ogg", "nest_appended.wav", "nest_appended.mp4", "nest_appended"):
        write(out_dir, name, appended)
    # Nests where TagLib's walk turns another way than a plain reading of the sizes.
    wrapped = b"\x00\x00\x00\x01free" + struct.pack(">Q", 0x7ffffffffffffff8)
    write(out_dir, "nest_after_wrapped_box.m4a", m4a + wrapped + traks)
    older_meta = box(b"moov", box(b"udta", box(b"meta", box(b"hdlr", b"\x00" * 25) + traks)))
    write(out_dir, "nest_in_older_meta.m4a", m4a + older_meta)
    overshoot = box_header(b"moov", 16) + box_header(b"free", 16) \
        + box_header(b"free", 8 + len(traks)) + traks
    write(out_dir, "nest_after_overrun.m4a", m4a + overshoot)
    # ID3v2 chapters each inside the last, ahead of the title, in an MP3 and a WAV.
    title = id3_frame(b"TIT2", b"\x03Chapters Survive")
    tag = id3v2([nested_chapters(id3_frame(b"TIT2", b"\x03Inner")), title])
    write(out_dir, "chapters.mp3", tag + without_id3(mp3))
    write(out_dir, "chapters_named.ogg", tag + without_id3(mp3))
    write(out_dir, "chapters.wav", wav_with_chunk(wav, b"id3 ", tag))
    # A title frame of zlib data that inflates to 200 MB (TagLib inflated it whole: 2 GB at the
    # import), in an MP3 and in a WAV's tag chunk; and such a frame ahead of a title packed as
    # titles are, which is read.
    bomb = packed_frame(b"TIT2", zlib_bomb(200 << 20), 200 << 20)
    write(out_dir, "zlib_title.mp3", id3v2([bomb]) + without_id3(mp3))
    write(out_dir, "zlib_title.wav", wav_with_chunk(wav, b"id3 ", id3v2([bomb])))
    title = b"\x03Packed Title"
    packed = packed_frame(b"TIT2", zlib.compress(title), len(title))
    write(out_dir, "packed_after_zlib.mp3",
          id3v2([b"TXXX" + bomb[4:], packed]) + without_id3(mp3))
    # Holes of zeros before the audio, and megabytes of bytes that are no tag and no frame.
    for ext in ("mp3", "ogg", "wav", "m4a"):
        write_after_hole(os.path.join(out_dir, f"hole_before.{ext}"), 4 << 30, mp3)
    junk = random.Random(20240612).randbytes(8 << 20).replace(b"\xff", b"\x00")
    write(out_dir, "junk_before.mp3", junk + mp3)
    # 64 MB of empty ID3v2 tags, each of which TagLib takes for a copy of the one before.
    write(out_dir, "empty_tags_repeated.mp3", id3v2([], declared=0) * ((64 << 20) // 10) + mp3)


def import_shapes_main(args):
    if len(args) != 4:
        sys.exit(__doc__)
    out_dir = args[0]
    os.makedirs(out_dir, exist_ok=True)
    m4a, mp3, wav = (open(path, "rb").read() for path in args[1:])
    import_shapes(out_dir, m4a, mp3, wav)


if __name__ == "__main__":
    main()
