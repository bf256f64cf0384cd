#!/usr/bin/env python3
"""Benchmark of PDFs whose JPEG images start on a sector: unfragmented photo
PDFs on a raw image.

    python3 bench/embedded_bench.py CLI WORK [--pdfs N] [--seed N]

Makes photos with ImageMagick's convert and puts one to four in each PDF with
img2pdf (JPEGs kept as they are, as DCT streams). One PDF in ten gets a
comment line after its header that starts its first image on a sector, as a
writer's own layout may; in the others an image lands on a sector by chance.
The PDFs lie whole, one after another, among stale random bytes. A carver of
JPEGs sees a file wherever an image starts on a sector.

Prints a Markdown row: PDFs, those with an image on a sector, PDFs back byte
for byte (all and of those), files reported intact or rebuilt that are not
byte-identical (must be 0), and the run's seconds.
"""
import argparse
import random
import re
import subprocess
import sys
from pathlib import Path

from rebuild_bench import SECTOR, file_name, padded, rescue

JPEG_START = b"stream\n\xff\xd8\xff"


def photos(folder, count, rng):
    made = []
    for index in range(count):
        path = folder / ("photo%d.jpg" % index)
        size = "%dx%d" % (rng.randint(120, 480), rng.randint(90, 360))
        subprocess.run(["convert", "-size", size, "-seed", str(rng.randrange(1 << 30)), "plasma:fractal",
                        "-quality", str(rng.randint(60, 95)), str(path)], check=True)
        made.append(path)
    return made


def aligned(pdf):
    """The PDF with a comment line after its header that starts its first
    image's data on a sector, its table's offsets moved along."""
    data = pdf.index(JPEG_START) + 7
    pad = -data % SECTOR
    if pad < 2:
        pad += SECTOR
    line = pdf.index(b"\n") + 1
    moved = pdf[:line] + b"%" + b" " * (pad - 2) + b"\n" + pdf[line:]
    table = moved.rindex(b"\nxref\n")
    tail = re.sub(rb"(\d{10}) 00000 n", lambda m: b"%010d 00000 n" % (int(m.group(1)) + pad), moved[table:])
    tail = re.sub(rb"startxref\n(\d+)", lambda m: b"startxref\n%d" % (int(m.group(1)) + pad), tail)
    return moved[:table] + tail


def photo_pdfs(folder, count, rng):
    pictures = photos(folder, 40, rng)
    pdfs = []
    for index in range(count):
        chosen = rng.sample(pictures, rng.randint(1, 4))
        target = folder / ("photos%d.pdf" % index)
        subprocess.run(["img2pdf", "--engine", "internal", *map(str, chosen), "-o", str(target)], check=True)
        pdf = target.read_bytes()
        pdfs.append(aligned(pdf) if index % 10 == 0 else pdf)
    return pdfs


def images_on_a_sector(pdf):
    return sum(1 for m in re.finditer(re.escape(JPEG_START), pdf) if (m.start() + 7) % SECTOR == 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("work")
    parser.add_argument("--pdfs", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    cli = str(Path(arguments.cli).resolve())
    work = Path(arguments.work)
    work.mkdir(parents=True, exist_ok=True)
    rng = random.Random(arguments.seed)
    pdfs = photo_pdfs(work, arguments.pdfs, rng)

    image = bytearray(SECTOR * 16)
    headers = []
    for pdf in pdfs:
        headers.append(len(image))
        image += padded(pdf)
        image += rng.randbytes(SECTOR * rng.randint(1, 32))
    image += bytes(SECTOR * 64)
    (work / "photos.img").write_bytes(image)

    out, report = rescue(cli, work, "photos")
    states = {f["name"]: f.get("state") for f in report["files"]}
    exposed = identical = exposedIdentical = wrong = 0
    for header, pdf in zip(headers, pdfs):
        path = out / file_name(header)
        same = path.exists() and path.read_bytes() == pdf
        onSector = images_on_a_sector(pdf) > 0
        exposed += onSector
        identical += same
        exposedIdentical += same and onSector
        wrong += states.get(file_name(header)) in ("intact", "rebuilt") and not same
    seconds = report["surveySeconds"] + report["carveSeconds"] + report["checkSeconds"]
    print("| PDFs | with an image on a sector | byte-identical | of those | reported intact/rebuilt, not identical "
          "| run s |")
    print("|---|---|---|---|---|---|")
    print("| %d | %d | %d (%.1f %%) | %d | %d | %.3f |" % (len(pdfs), exposed, identical, 100.0 * identical / len(pdfs),
                                                     exposedIdentical, wrong, seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
