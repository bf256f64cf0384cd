#!/usr/bin/env python3
"""Scanned PDFs on a fragmented FAT32 volume: how many come back byte for
byte, and how many are reported intact or rebuilt with bytes not their own.

    python3 bench/scanned_bench.py WORK CLI [CLI ...] [--pdfs N] [--seed N] [--layouts live,formatted,raw]

Photos are made with convert (plasma fractals; every second one is the one
before with a white square in a corner, so the volume holds like images whose
JPEG tables agree), each put on a page by img2pdf. A FAT32 volume of 1 KiB
clusters is filled with files of random bytes, every other one is deleted,
the PDFs are written into the holes, and then the PDFs and the rest of the
random files are deleted. Each CLI rescues the volume as three media; a
Markdown row for each medium and CLI:

- live: the volume as left, its deleted entries readable;
- formatted: the volume formatted again in place by mkfs.vfat (new boot
  sector, FATs and root directory; the data area kept);
- raw: the same data with every sector before the data area zeroed and one
  more zero sector in front, so that no file system is left and clusters
  start at an odd sector.
"""
import argparse
import hashlib
import json
import random
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fat32 import Fat32Image  # noqa: E402
from rebuild_bench import SECTOR, file_name  # noqa: E402
from scenarios import copy_in, data_area_digest, delete, make_volume, record_pdfs, tool  # noqa: E402

# The smallest size at which 1 KiB clusters are enough for FAT32 (65525 clusters).
VOLUME_MIB = 72
SECTORS_PER_CLUSTER = 2
VOLUME_ID = "0BE1C0D1"
LAYOUTS = ("live", "formatted", "raw")


def run(*command, cwd=None):
    subprocess.run([str(part) for part in command], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def scanned_pdfs(folder, count, rng):
    pdfs = []
    for index in range(count):
        photo = folder / ("photo%d.jpg" % index)
        if index % 2 == 0:
            seed = rng.randrange(1 << 20)
            run("convert", "-seed", seed, "-size", "480x360", "plasma:fractal", "-quality", "85", photo)
        else:
            run("convert", folder / ("photo%d.jpg" % (index - 1)), "-fill", "white", "-draw",
                "rectangle 10,10 40,40", "-quality", "85", photo)
        pdf = folder / ("P%04d.PDF" % (index + 1))
        run("img2pdf", photo, "-o", pdf)
        pdfs.append((pdf.name, pdf))
    return pdfs


def random_files(folder, volume, rng):
    """Files of random bytes, 2 to 24 clusters each, until they leave a few hundred clusters free
    (besides those the root directory takes for their names), so that the PDFs go into the holes."""
    clusters = (volume.total_sectors - volume.first_data_sector) // volume.sectors_per_cluster - 1
    names_per_cluster = volume.cluster_bytes // 32
    files = []
    used = 0
    while True:
        size = rng.randint(2, 24)
        if used + size + (len(files) + 3) // names_per_cluster + 1 > clusters - 300:
            return files
        used += size
        path = folder / ("F%05d.BIN" % (len(files) + 1))
        path.write_bytes(rng.randbytes(size * volume.cluster_bytes))
        files.append((path.name, path))


def make_image(work, count, rng):
    sources = work / "sources"
    shutil.rmtree(sources, ignore_errors=True)
    sources.mkdir(parents=True)
    pdfs = scanned_pdfs(sources, count, rng)
    image = work / "scanned.img"
    make_volume(image, VOLUME_MIB, SECTORS_PER_CLUSTER, VOLUME_ID)
    filler = random_files(sources, Fat32Image(image), rng)
    copy_in(image, filler)
    delete(image, [name for name, _ in filler[1::2]])
    rng.shuffle(pdfs)
    copy_in(image, pdfs)
    truth = record_pdfs(image, pdfs)
    # The random files go too: the PDFs' pieces then lie among stale bytes,
    # not around live files whose clusters the file system tells.
    delete(image, [name for name, _ in pdfs] + [name for name, _ in filler[0::2]])
    return image, truth


def formatted(work, image):
    """The volume formatted again in place: mkfs.vfat clears the reserved area, both FATs and the
    root directory's first cluster, nothing else."""
    copy = work / "formatted.img"
    shutil.copyfile(image, copy)
    volume = Fat32Image(copy)
    kept_from = volume.first_data_sector + volume.sectors_per_cluster
    before = data_area_digest(copy, kept_from)
    tool("mkfs.vfat", "-F", "32", "-s", SECTORS_PER_CLUSTER, "-i", VOLUME_ID, copy)
    if data_area_digest(copy, kept_from) != before or Fat32Image(copy).first_data_sector != volume.first_data_sector:
        sys.exit("formatting changed the data area; the medium would not be a quick format")
    return copy, 0


def raw(work, image):
    """No file system left: every sector before the data area zeroed, and a zero sector in front
    when the data area starts at an even sector. Returns the image and the sectors added."""
    first_data = Fat32Image(image).first_data_sector
    shift = 1 - first_data % 2
    copy = work / "raw.img"
    with open(image, "rb") as source, open(copy, "wb") as target:
        target.write(bytes((shift + first_data) * SECTOR))
        source.seek(first_data * SECTOR)
        shutil.copyfileobj(source, target)
    return copy, shift


def rescue(cli, work, image):
    out = work / "out"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    report = work / "report.json"
    report.unlink(missing_ok=True)
    subprocess.run([cli, "rescue", str(image), "--out", str(out), "--quiet", "--report", str(report)], check=True,
                   stdout=subprocess.DEVNULL)
    return out, json.loads(report.read_text())


def score(truth, out, report, shift):
    states = {entry["name"]: entry.get("state") for entry in report["files"]}
    identical = wrong = 0
    counts = {"intact": 0, "rebuilt": 0, "damaged": 0}
    for pdf in truth:
        name = file_name((pdf["runs"][0][0] + shift) * SECTOR)
        state = states.get(name)
        if state:
            counts[state] += 1
        path = out / name
        same = path.exists() and hashlib.sha256(path.read_bytes()).hexdigest() == pdf["sha256"]
        identical += same
        wrong += state in ("intact", "rebuilt") and not same
    return identical, wrong, counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("clis", nargs="+")
    parser.add_argument("--pdfs", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--layouts", default=",".join(LAYOUTS))
    arguments = parser.parse_args()
    layouts = arguments.layouts.split(",")
    if not set(layouts) <= set(LAYOUTS):
        parser.error("layouts are among " + ", ".join(LAYOUTS))
    work = Path(arguments.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    image, truth = make_image(work, arguments.pdfs, random.Random(arguments.seed))
    fragmented = sum(1 for pdf in truth if pdf["fragments"] > 1)
    print("%d scanned PDFs, %d of them fragmented (up to %d pieces), on a %d MiB FAT32 volume of %d-byte clusters"
          % (len(truth), fragmented, max(pdf["fragments"] for pdf in truth), VOLUME_MIB, SECTORS_PER_CLUSTER * SECTOR))
    print()
    print("| medium | CLI | byte-identical | reported intact or rebuilt but wrong | intact / rebuilt / damaged |")
    print("|---|---|---|---|---|")
    media = {"live": lambda: (image, 0), "formatted": lambda: formatted(work, image), "raw": lambda: raw(work, image)}
    for layout in layouts:
        medium, shift = media[layout]()
        for cli in arguments.clis:
            out, report = rescue(str(Path(cli).resolve()), work, medium)
            identical, wrong, counts = score(truth, out, report, shift)
            print("| %s | %s | %d/%d | %d | %d / %d / %d |" % (layout, cli, identical, len(truth), wrong,
                                                               counts["intact"], counts["rebuilt"], counts["damaged"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
