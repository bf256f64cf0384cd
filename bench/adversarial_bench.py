#!/usr/bin/env python3
"""Rescue time and peak memory on hostile images, at a few sizes, with the ratio
between the first two.

Every image is raw (no file system, 512-byte sectors) and every sector of it is
the start of a file whose end is nowhere: the inputs on which one failed
search per hit, repeated from the next hit over the same bytes, grows with the
square of the image. Prints a Markdown table.

    python3 bench/adversarial_bench.py build/release/bin/quenrift-cli WORKDIR \
        [--sizes 8,16,256] [--kinds pdf,jpeg,...] [--timeout SECONDS] [--repeat N]
"""

import argparse
import os
import struct
import subprocess
import sys

SECTOR = 512
MIB = 1 << 20


def pdf_sector():
    return b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n"


def jpeg_sector():
    # SOI, an APP0 segment, a start-of-scan header, then scan data without FF D9.
    app0 = b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    return b"\xff\xd8" + app0 + b"\xff\xda" + struct.pack(">H", 8) + b"\x01\x01\x00\x00\x3f\x00"


def tiff_sector():
    # One directory with one strip that lies 96 MiB on: past the end of every
    # image that is not larger, so each attempt would read to the end and fail.
    entries = [(273, 4, 1, 96 * MIB), (279, 4, 1, 4096)]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack("<HHII", tag, kind, count, value)
    return b"II*\x00" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0)


def mp4_sector():
    # A file-type box and a media-data box of almost 2 GiB.
    ftyp = struct.pack(">I", 24) + b"ftypisom" + struct.pack(">I", 0x200) + b"isommp41"
    return ftyp + struct.pack(">I", 0x7FFFFF00) + b"mdat"


def zip_sector():
    # A local file header whose stored data fills the sector exactly, so the
    # next record is the next sector's header, to the end of the image.
    data_bytes = SECTOR - 30
    return b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, 0, 0, 0x21, 0, data_bytes, data_bytes, 0, 0)


def zipfar_sector():
    # A local file header whose stored data runs 4 MiB on and ends inside a
    # sector, where no record starts: each attempt steps over 4 MiB, then fails.
    data_bytes = 4 * MIB + 100
    return b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 20, 0, 0, 0, 0x21, 0, data_bytes, data_bytes, 0, 0)


def id3_sector():
    # An ID3v2 tag of 4 MiB (its size in seven-bit bytes), after which no
    # MPEG audio frame follows: each attempt steps over the tag, then fails.
    size = 4 * MIB + 100
    syncsafe = bytes((size >> shift) & 0x7F for shift in (21, 14, 7, 0))
    return b"ID3\x03\x00\x00" + syncsafe


def png_sector():
    # After the header, an IDAT chunk whose end is the next sector's IDAT header.
    ihdr = struct.pack(">I", 13) + b"IHDR" + bytes(13 + 4)
    return b"\x89PNG\r\n\x1a\n" + ihdr + struct.pack(">I", SECTOR - 12) + b"IDAT"


def bmp_sector():
    # A bitmap that says it is 100 MiB long: kept, with every free sector after it.
    return b"BM" + struct.pack("<II", 100 * MIB, 0)


def gif_sector():
    # A comment extension whose sub-blocks of one byte go on from sector to
    # sector: whatever the phase a walk enters a sector in, it never ends.
    screen = b"GIF89a" + struct.pack("<HH", 8, 8) + b"\x00\x00\x00"
    return (screen + b"\x21\xfe").ljust(SECTOR, b"\x01")


KINDS = {
    "pdf": pdf_sector,
    "jpeg": jpeg_sector,
    "tiff": tiff_sector,
    "mp4": mp4_sector,
    "zip": zip_sector,
    "zipfar": zipfar_sector,
    "id3": id3_sector,
    "png": png_sector,
    "bmp": bmp_sector,
    "gif": gif_sector,
}


def build_image(path, kind, mib):
    if os.path.exists(path):
        return
    sector = KINDS[kind]().ljust(SECTOR, b"\x00")
    assert len(sector) == SECTOR
    chunk = sector * (MIB // SECTOR)
    with open(path, "wb") as image:
        for _ in range(mib):
            image.write(chunk)


def rescue(cli, image, work, timeout):
    """(seconds, peak KiB) of one rescue on core 0, or None past the timeout."""
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    # A rescue keeps an earlier report rather than write over it.
    report = os.path.join(work, "report.json")
    if os.path.exists(report):
        os.remove(report)
    measures = os.path.join(work, "time.txt")
    command = ["taskset", "-c", "0", "/usr/bin/time", "-o", measures, "-f", "%e %M",
               cli, "rescue", image, "--out", out, "--quiet", "--report", report]
    try:
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        return None
    # A refused or failed run would pass for a fast one.
    if done.returncode != 0:
        raise RuntimeError(f"rescue of {image} ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
    with open(measures) as f:
        seconds, kib = f.read().split()[-2:]
    return float(seconds), int(kib)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("work")
    parser.add_argument("--sizes", default="8,16,256")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--repeat", type=int, default=3, help="rescues per image; the fastest counts")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    os.makedirs(args.work, exist_ok=True)
    sizes = [int(s) for s in args.sizes.split(",")]

    print("| kind | " + " | ".join(f"{s} MiB: time, peak" for s in sizes) + f" | time {sizes[1]} / {sizes[0]} MiB |")
    print("|---|" + "---|" * len(sizes) + "---|")
    for kind in args.kinds.split(","):
        cells = []
        times = []
        for mib in sizes:
            image = os.path.join(args.work, f"{kind}-{mib}.img")
            build_image(image, kind, mib)
            runs = []
            for _ in range(args.repeat):
                runs.append(rescue(cli, image, args.work, args.timeout))
                if runs[-1] is None:
                    break
            measured = None if None in runs else min(runs)
            if measured is None:
                cells.append(f"> {args.timeout:.0f} s")
                times.append(None)
            else:
                cells.append(f"{measured[0]:.2f} s, {measured[1] / 1024:.0f} MiB")
                times.append(measured[0])
        ratio = "-"
        if len(times) >= 2 and times[1] is not None and times[0]:
            ratio = f"{times[1] / times[0]:.2f}"
        print(f"| {kind} | " + " | ".join(cells) + f" | {ratio} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
