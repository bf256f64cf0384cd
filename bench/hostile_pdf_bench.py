#!/usr/bin/env python3
"""Time and peak memory of the PDF check and rebuild on hostile and unlucky PDFs.

    python3 bench/hostile_pdf_bench.py CLI WORK [--reference CLI] [--counts 500,1000,2000,4000]

Builds raw images (sparse where they are mostly empty) and rescues each with
CLI on one core (taskset -c 0) under /usr/bin/time:

  spread-N      N one-sector damaged PDFs (a Flate stream that does not
                inflate) spread over 256 MiB, for each N of --counts;
  nowhere-N     N one-sector PDFs over 64 MiB whose startxref points past
                the end of the medium, for each N of --nowhere: every one is
                damaged and its rebuild has nothing to find;
  xref-size     one 48 KB PDF whose cross-reference stream says
                /Size 50000000 and holds that many rows;
  objstm-big    a 2 MB PDF naming 8 object streams of 255 MiB each;
  flate-bomb    a 16 MB Flate stream inflating to 16 GiB, with a correct xref.

Prints a Markdown table: seconds of the whole run (elapsed, and CPU: user +
system, which a busy machine disturbs less), seconds of the check and rebuild
stage (from the report), peak memory and the states, for CLI and, when given, the
reference CLI measured in the same run; for the spread and nowhere images also
the ratio of the stage's time between successive counts.
"""
import argparse
import json
import re
import shutil
import subprocess
import sys
import zlib
from pathlib import Path

SECTOR = 512
MIB = 1 << 20


def classic_pdf(objects, trailer_extra=b""):
    """A PDF of the given object bodies (numbered from 1) with a classic xref."""
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d %s>>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, trailer_extra, xref)
    return bytes(out)


def damaged_one_sector_pdf(index):
    junk = bytes((index * 7 + k * 13) % 251 for k in range(40))
    pdf = classic_pdf([b"<< /Length 40 /Filter /FlateDecode >>\nstream\n" + junk + b"\nendstream"])
    assert len(pdf) <= SECTOR
    return pdf


def one_sector_pdfs_image(path, size, count, make_pdf, stagger):
    # Sparse: count PDFs evenly over size bytes, each shifted by up to stagger - 1 sectors.
    step = size // count // SECTOR * SECTOR
    with open(path, "wb") as image:
        image.truncate(size)
        for index in range(count):
            image.seek(index * step + SECTOR * (index % stagger))
            image.write(make_pdf(index))


def spread_image(path, count):
    one_sector_pdfs_image(path, 256 * MIB, count, damaged_one_sector_pdf, 7)


def nowhere_one_sector_pdf(index):
    # A whole document, but its startxref names an offset far past the medium.
    body = b"<< /Type /Catalog /Note (document %d) >>" % index
    pdf = b"%PDF-1.4\n1 0 obj\n" + body + b"\nendobj\ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n" \
        b"%d\n%%%%EOF\n" % (1 << 40)
    assert len(pdf) <= SECTOR
    return pdf


def nowhere_image(path, count):
    one_sector_pdfs_image(path, 64 * MIB, count, nowhere_one_sector_pdf, 1)


def stream_object(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n" % (dictionary, len(data)) + data + b"\nendstream"


def zlib_of_repeated(unit, total):
    compressor = zlib.compressobj(9)
    chunk = unit * (MIB // len(unit))
    parts = []
    left = total
    while left > 0:
        piece = chunk[:min(left, len(chunk))]
        parts.append(compressor.compress(piece))
        left -= len(piece)
    parts.append(compressor.flush())
    return b"".join(parts)


def xref_size_pdf():
    # Every row says "object at offset 0": one byte each, fifty million of them.
    rows = 50_000_000
    out = bytearray(b"%PDF-1.5\n")
    xref = len(out)
    data = zlib_of_repeated(b"\0", rows)
    out += b"1 0 obj\n" + stream_object(b"/Type /XRef /Size %d /W [0 1 0] /Filter /FlateDecode" % rows, data)
    out += b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def big_object_stream_pdf():
    # Objects 1-8 are object streams, 9-16 their members, 17 the xref stream.
    out = bytearray(b"%PDF-1.5\n")
    offsets = {}
    for container in range(1, 9):
        offsets[container] = len(out)
        head = b"%d 0 " % (container + 8)
        compressor = zlib.compressobj(9)
        data = compressor.compress(head + b"null") + body_tail(compressor)
        out += b"%d 0 obj\n" % container
        out += stream_object(b"/Type /ObjStm /N 1 /First %d /Filter /FlateDecode" % len(head), data)
        out += b"\nendobj\n"
    offsets[17] = len(out)
    rows = bytearray(b"\0\0\0\0\0\xff")
    for number in range(1, 18):
        if number <= 8 or number == 17:
            rows += b"\1" + offsets[number].to_bytes(4, "big") + b"\0"
        else:
            rows += b"\2" + (number - 8).to_bytes(4, "big") + b"\0"
    data = zlib.compress(bytes(rows))
    out += b"17 0 obj\n" + stream_object(b"/Type /XRef /Size 18 /W [1 4 1] /Filter /FlateDecode", data)
    out += b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % offsets[17]
    return bytes(out)


def body_tail(compressor):
    # 255 MiB of spaces after the member, compressed with the same stream.
    chunk = b" " * MIB
    parts = [compressor.compress(chunk) for _ in range(255)]
    parts.append(compressor.flush())
    return b"".join(parts)


def flate_bomb_pdf():
    # One content stream of some 16 MB inflating to 16 GiB of zeros.
    data = zlib_of_repeated(b"\0", 16 << 30)
    return classic_pdf([b"<< /Type /Catalog >>", stream_object(b"/Filter /FlateDecode", data)],
                       b"/Root 1 0 R ")


def padded_image(path, pdf, before=MIB, after=MIB):
    size = before + len(pdf) + after
    with open(path, "wb") as image:
        image.truncate((size + SECTOR - 1) // SECTOR * SECTOR)
        image.seek(before)
        image.write(pdf)


def measure(cli, image, work):
    out = work / ("out_" + image.stem)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    report = work / (image.stem + ".json")
    report.unlink(missing_ok=True)
    result = subprocess.run(["taskset", "-c", "0", "/usr/bin/time", "-f", "%e s %U u %S k %M KB", cli, "rescue", str(image),
                             "--out", str(out), "--quiet", "--report", str(report)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"([\d.]+) s ([\d.]+) u ([\d.]+) k (\d+) KB", result.stderr)
    seconds, cpu, kilobytes = float("nan"), float("nan"), 0
    if found:
        seconds, cpu, kilobytes = float(found.group(1)), float(found.group(2)) + float(found.group(3)), int(found.group(4))
    states = "exit %d" % result.returncode
    stage = float("nan")
    if report.exists():
        data = json.loads(report.read_text())
        stage = data.get("checkSeconds", float("nan"))
        counts = {}
        for f in data.get("files", []):
            counts[f.get("state")] = counts.get(f.get("state"), 0) + 1
        states = " ".join("%s %d" % (k, v) for k, v in sorted(counts.items(), key=str))
    shutil.rmtree(out, ignore_errors=True)
    return seconds, cpu, stage, kilobytes, states


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("work")
    parser.add_argument("--reference")
    parser.add_argument("--counts", default="500,1000,2000,4000")
    parser.add_argument("--nowhere", default="1000,2000,4000")
    parser.add_argument("--only", help="comma-separated image names")
    arguments = parser.parse_args()
    work = Path(arguments.work)
    work.mkdir(parents=True, exist_ok=True)
    clis = [("this", str(Path(arguments.cli).resolve()))]
    if arguments.reference:
        clis.append(("reference", str(Path(arguments.reference).resolve())))

    images = []
    for count in [int(c) for c in arguments.counts.split(",") if c]:
        images.append(("spread-%d" % count, lambda p, c=count: spread_image(p, c)))
    for count in [int(c) for c in arguments.nowhere.split(",") if c]:
        images.append(("nowhere-%d" % count, lambda p, c=count: nowhere_image(p, c)))
    images.append(("xref-size", lambda p: padded_image(p, xref_size_pdf())))
    images.append(("objstm-big", lambda p: padded_image(p, big_object_stream_pdf())))
    images.append(("flate-bomb", lambda p: padded_image(p, flate_bomb_pdf())))
    only = set(arguments.only.split(",")) if arguments.only else None

    print("| image | binary | run s | run CPU s | check + rebuild s | ratio to the previous count | peak MB | states |")
    print("|---|---|---|---|---|---|---|---|")
    previous = {}
    for name, build in images:
        if only and name not in only:
            continue
        path = work / (name + ".img")
        if not path.exists():
            build(path)
        for label, cli in clis:
            seconds, cpu, stage, kilobytes, states = measure(cli, path, work)
            ratio = ""
            series = name.split("-")[0]
            if series in ("spread", "nowhere"):
                key = (series, label)
                if key in previous and previous[key] > 0:
                    ratio = "%.1f" % (stage / previous[key])
                previous[key] = stage
            print("| %s | %s | %.2f | %.2f | %.2f | %s | %d | %s |" % (name, label, seconds, cpu, stage, ratio,
                                                                       kilobytes // 1024, states), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
