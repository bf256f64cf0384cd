#!/usr/bin/env python3
"""Builds the benchmark's scenario images and their ground truth.

    python3 bench/scenarios.py WORK [--seed N] [--only NAME,...]

WORK/cache holds the sample files, WORK/scenarios NAME.img and NAME.json.
The JSON names every deleted PDF with its SHA-256 and the sector runs that
held it, read from the FAT before the file was deleted. The same seed and the
same Debian package versions give the same layout.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from fat32 import Fat32Image
from sample_files import FIXED_TIME, collect_pdfs, make_pool, sha256

MIB = 1 << 20
# The smallest size at which 4 KiB clusters are enough for FAT32 (65525 clusters).
VOLUME_MIB = 272
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")


def tool(*command):
    subprocess.run([str(part) for part in command], check=True, env=ENV,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_volume(image, mebibytes, sectors_per_cluster, volume_id, extra=()):
    image.unlink(missing_ok=True)
    with open(image, "wb") as blank:
        blank.truncate(mebibytes * MIB)
    tool("mkfs.vfat", "-F", "32", "-s", sectors_per_cluster, "-i", volume_id, *extra, image)


def copy_in(image, files, folder="::/"):
    """Copies (short name, source) pairs in order, in batches of one mcopy each."""
    with tempfile.TemporaryDirectory() as staging:
        names = []
        for name, source in files:
            os.symlink(Path(source).resolve(), Path(staging) / name)
            names.append(str(Path(staging) / name))
        for start in range(0, len(names), 500):
            tool("mcopy", "-i", image, "-m", "-Q", *names[start:start + 500], folder)


def make_folder(image, name):
    """mmd would stamp the folder with the current time; a copied empty folder keeps a fixed one."""
    with tempfile.TemporaryDirectory() as staging:
        folder = Path(staging) / name
        folder.mkdir()
        os.utime(folder, (FIXED_TIME, FIXED_TIME))
        tool("mcopy", "-i", image, "-s", "-m", folder, "::/")


def delete(image, names, folder="::/"):
    for start in range(0, len(names), 500):
        tool("mdel", "-i", image, *[folder + name for name in names[start:start + 500]])


def other_name(index, path):
    return f"F{index:05d}.{path.suffix[1:].upper()}"


def pdf_name(index):
    return f"P{index:04d}.PDF"


def read_runs(image, runs, size, bytes_per_sector):
    with open(image, "rb") as source:
        pieces = []
        for first, last in runs:
            source.seek(first * bytes_per_sector)
            pieces.append(source.read((last - first + 1) * bytes_per_sector))
    return b"".join(pieces)[:size]


def record_pdfs(image, placed):
    """Ground truth of the PDFs, read while they are still on the volume."""
    volume = Fat32Image(image)
    files = volume.root_files()
    truth = []
    for name, source in placed:
        first_cluster, size = files[name]
        runs = volume.sector_runs(first_cluster, size)
        if read_runs(image, runs, size, volume.bytes_per_sector) != source.read_bytes():
            sys.exit(f"{name}: the FAT chain does not give back the file; the ground truth would be wrong")
        truth.append({"name": name, "source": source.name, "sha256": sha256(source), "bytes": size,
                      "runs": runs, "fragments": len(runs)})
    return truth


def fill_list(volume, pool, rng, share):
    """Pool files picked at random until they take about `share` of the free clusters."""
    budget = int(share * ((volume.total_sectors - volume.first_data_sector) // volume.sectors_per_cluster - 1))
    chosen = []
    while True:
        path = rng.choice(pool)
        clusters = -(-path.stat().st_size // volume.cluster_bytes)
        directory = -(-(len(chosen) + 3) * 32 // volume.cluster_bytes)
        if clusters + directory > budget:
            return chosen
        budget -= clusters
        chosen.append((other_name(len(chosen) + 1, path), path))


def contiguous(image, pdfs, pool, rng):
    """A few other files, a PDF, a few more, ...; then the PDFs are deleted."""
    make_volume(image, VOLUME_MIB, 8, "0BE1C001")
    order, placed = [], []
    for index, pdf in enumerate(pdfs, 1):
        for _ in range(rng.randrange(1, 4)):
            path = rng.choice(pool)
            order.append((other_name(len(order) + 1, path), path))
        placed.append((pdf_name(index), pdf))
        order.append(placed[-1])
    copy_in(image, order)
    truth = record_pdfs(image, placed)
    delete(image, [name for name, _ in placed])
    return truth


def write_pdfs(image, pdfs, rng):
    """Copies the PDFs in, in a shuffled order under fresh names; returns those names with their
    files, and where the PDFs lie."""
    shuffled = list(pdfs)
    rng.shuffle(shuffled)
    placed = [(pdf_name(index), pdf) for index, pdf in enumerate(shuffled, 1)]
    copy_in(image, placed)
    return placed, record_pdfs(image, placed)


def fragmented(image, pdfs, pool, rng, extra=(), volume_id="0BE1C002"):
    """Fill the volume, delete every other file, write the PDFs into the holes, delete them."""
    make_volume(image, VOLUME_MIB, 8, volume_id, extra)
    volume = Fat32Image(image)
    filler = fill_list(volume, pool, rng, 0.995)
    copy_in(image, filler)
    delete(image, [name for name, _ in filler[1::2]])
    placed, truth = write_pdfs(image, pdfs, rng)
    delete(image, [name for name, _ in placed])
    return truth


def data_area_digest(image, skip_sectors):
    with open(image, "rb") as source:
        source.seek(skip_sectors * 512)
        digest = hashlib.sha256()
        for block in iter(lambda: source.read(MIB), b""):
            digest.update(block)
    return digest.hexdigest()


def quick_formatted(image, pdfs, pool, rng):
    """The fragmented volume formatted again in place: new boot sector, FATs and root, old data kept."""
    truth = fragmented(image, pdfs, pool, rng)
    volume = Fat32Image(image)
    # mkfs clears the reserved area, both FATs and the root directory's first cluster, nothing else.
    kept_from = volume.first_data_sector + volume.sectors_per_cluster
    before = data_area_digest(image, kept_from)
    tool("mkfs.vfat", "-F", "32", "-s", 8, "-i", "0BE1C0F3", image)
    if data_area_digest(image, kept_from) != before or Fat32Image(image).first_data_sector != volume.first_data_sector:
        sys.exit("formatting changed the data area; the scenario would not be a quick format")
    return truth


def raw_unaligned(image, pdfs, pool, rng, remainder=5):
    """Fragmented like above on a volume whose clusters start at sector 8k+remainder; then every
    sector before the data area is zeroed, so no file system is left to read."""
    for reserved in range(32, 48):
        make_volume(image, VOLUME_MIB, 8, "0BE1C004", ("-a", "-R", reserved))
        if Fat32Image(image).first_data_sector % 8 == remainder:
            break
    else:
        sys.exit("no reserved-sector count gives the wanted cluster start")
    truth = fragmented(image, pdfs, pool, rng, ("-a", "-R", reserved), "0BE1C004")
    first_data = Fat32Image(image).first_data_sector
    with open(image, "r+b") as target:
        target.write(bytes(first_data * 512))
    return truth


def large(image, pdfs, pool, rng):
    """2 GiB, 90 % full of other files in folders of 400, the PDFs between them, deleted."""
    make_volume(image, 2048, 8, "0BE1C005")
    volume = Fat32Image(image)
    filler = fill_list(volume, pool, rng, 0.90)
    chunks = [filler[start:start + 400] for start in range(0, len(filler), 400)]
    stops = sorted(rng.sample(range(len(chunks)), min(len(pdfs), len(chunks))))
    per_stop = -(-len(pdfs) // len(stops))
    placed = [(pdf_name(index), pdf) for index, pdf in enumerate(pdfs, 1)]
    waiting = list(placed)
    for number, chunk in enumerate(chunks):
        make_folder(image, f"D{number:03d}")
        copy_in(image, chunk, f"::/D{number:03d}/")
        if number in stops:
            copy_in(image, waiting[:per_stop])
            waiting = waiting[per_stop:]
    copy_in(image, waiting)
    truth = record_pdfs(image, placed)
    delete(image, [name for name, _ in placed])
    return truth


def unknown_pool(folder, largest=256 * 1024):
    """Files of random bytes under made-up extensions, of 4 KiB up to `largest`: kinds no
    carver follows. The same every time, so that every scenario built on them is too."""
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(f"unknown-kinds-{largest}")
    pool = []
    for index in range(240):
        path = folder / f"U{index:04d}.{rng.choice(['XQZ', 'DAT', 'BIN', 'K7R', 'MDL'])}"
        size = rng.randrange(4096, largest)
        content = rng.randbytes(size)
        if not path.exists() or path.stat().st_size != size:
            path.write_bytes(content)
        pool.append(path)
    return pool


def in_use_unknown(image, pdfs, pool, rng):
    """Fragmented like above, the files that stay being of kinds no carver follows."""
    return fragmented(image, pdfs, unknown_pool(image.parent / "unknown-pool"), rng, volume_id="0BE1C006")


def in_use_unknown_gaps(image, pdfs, pool, rng):
    """As in-use-unknown, but the holes the PDFs went into were cut again by small files of
    unknown kinds, which were deleted after the PDFs were written: between a PDF's pieces
    the free clusters hold unknown data as well as the files that stay."""
    make_volume(image, VOLUME_MIB, 8, "0BE1C007")
    volume = Fat32Image(image)
    filler = fill_list(volume, unknown_pool(image.parent / "unknown-pool"), rng, 0.995)
    copy_in(image, filler)
    delete(image, [name for name, _ in filler[1::2]])
    small = fill_list(Fat32Image(image), unknown_pool(image.parent / "unknown-small", 32 * 1024), rng, 0.45)
    small = [(f"S{index:05d}{Path(name).suffix}", path) for index, (name, path) in enumerate(small, 1)]
    copy_in(image, small)
    delete(image, [name for name, _ in small[1::2]])
    placed, truth = write_pdfs(image, pdfs, rng)
    delete(image, [name for name, _ in placed] + [name for name, _ in small[::2]])
    return truth


def scanned_pages(folder, count, rng):
    """Pages as a scanner's software makes them: one photo's JPEG each, put on a page by img2pdf."""
    pages = []
    for index in range(count):
        photo = folder / f"scan{index}.jpg"
        # convert draws the fractal from -seed only when the seed comes before the image.
        tool("convert", "-seed", rng.randrange(1 << 20), "-size", f"{rng.randrange(400, 640)}x{rng.randrange(300, 480)}",
             "plasma:fractal", "-quality", "85", photo)
        pages.append(folder / f"scan{index}.pdf")
        tool("img2pdf", photo, "-o", pages[-1])
    return pages


def scanned_fillers(folder, rng, per_kind=6):
    """Files no PDF carver follows: GIF pictures, 7z archives, MP3s with ID3 tags, and zip
    archives written as a stream (from standard input, with data descriptors)."""
    fillers = []
    for index in range(per_kind):
        gif = folder / f"picture{index}.gif"
        tool("convert", "-seed", rng.randrange(1 << 20), "-size", f"{rng.randrange(60, 200)}x{rng.randrange(40, 150)}",
             "plasma:fractal", gif)
        notes = folder / f"notes{index}.txt"
        notes.write_text(" ".join(rng.choice(["disk", "sector", "page", "draft", "ledger", "scan"]) + str(rng.randrange(999))
                                  for _ in range(rng.randrange(2000, 12000))))
        archive = folder / f"archive{index}.7z"
        tool("7z", "a", "-bd", "-mx=5", archive, notes)
        song = folder / f"song{index}.mp3"
        tool("ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
             f"sine=frequency={rng.randrange(200, 900)}:duration={rng.randrange(1, 5)}", "-c:a", "libmp3lame",
             "-id3v2_version", "3", "-metadata", f"title=Take {index}", "-metadata", "artist=Quenrift bench", song)
        streamed = folder / f"stream{index}.zip"
        with open(streamed, "wb") as out:
            subprocess.run(["zip", "-q", "-", "-"], input=rng.randbytes(rng.randrange(2000, 40000)), stdout=out,
                           check=True)
        fillers += [gif, archive, song, streamed]
    return fillers


def scanned(image, pdfs, pool, rng):
    """Scanned pages among GIF, 7z, MP3 and streamed zip files on a FAT32 volume of 1 KiB clusters:
    full, every other file deleted, the pages written into the holes, then the pages and the other
    files deleted too; then every sector before the data area is zeroed, so that no file system
    tells where the pages' pieces lie."""
    folder = image.parent / f"{image.stem}-files"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir()
    pages = scanned_pages(folder, 30, rng)
    make_volume(image, 72, 2, "0BE1C008")
    filler = fill_list(Fat32Image(image), scanned_fillers(folder, rng), rng, 0.995)
    copy_in(image, filler)
    delete(image, [name for name, _ in filler[1::2]])
    placed = [(pdf_name(index), page) for index, page in enumerate(pages, 1)]
    copy_in(image, placed)
    truth = record_pdfs(image, placed)
    delete(image, [name for name, _ in placed] + [name for name, _ in filler[0::2]])
    first_data = Fat32Image(image).first_data_sector
    with open(image, "r+b") as target:
        target.write(bytes(first_data * 512))
    return truth


# Name, builder, the name whose seed lays out the files, what it shows, and
# the options a user would give quenrift for it.
SCENARIOS = [
    ("contiguous", contiguous, "contiguous", "FAT32 272 MiB, 4 KiB clusters: deleted PDFs, each in one piece", []),
    ("fragmented", fragmented, "fragmented", "FAT32 272 MiB: full volume, every other file deleted, PDFs "
     "written into the holes around the surviving files, then deleted", []),
    ("formatted", quick_formatted, "fragmented", "the fragmented volume quick-formatted again (same geometry)",
     ["--reason", "formatted"]),
    ("raw-unaligned", raw_unaligned, "raw-unaligned", "fragmented, no file system left (all sectors before the "
     "data area zeroed), 4 KiB clusters starting at sector 8k+5", ["--cluster", "4K"]),
    ("large-2g", large, "large-2g", "FAT32 2 GiB, 90 % full, deleted PDFs between folders of other files", []),
    ("in-use-unknown", in_use_unknown, "in-use-unknown", "FAT32 272 MiB still in use: full of files of kinds no "
     "carver follows (random bytes, made-up extensions), every other one deleted, PDFs written into the holes "
     "around the ones that stay, then deleted", []),
    ("in-use-unknown-gaps", in_use_unknown_gaps, "in-use-unknown-gaps", "as in-use-unknown, each PDF written between "
     "files of unknown kinds that were deleted with it, so the holes hold unknown data too", []),
    ("scanned", scanned, "scanned", "FAT32 72 MiB, 1 KiB clusters: 30 scanned pages (one JPEG each) written into "
     "the holes between GIF, 7z, MP3 and streamed zip files, then all deleted; no file system left (all sectors "
     "before the data area zeroed)", ["--cluster", "1K"]),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("work", type=Path)
    parser.add_argument("--seed", type=int, default=9)
    parser.add_argument("--only", default="", help="comma-separated scenario names")
    parser.add_argument("--force", action="store_true", help="rebuild images that exist")
    options = parser.parse_args()
    cache = options.work / "cache"
    folder = options.work / "scenarios"
    folder.mkdir(parents=True, exist_ok=True)
    pdfs = collect_pdfs(cache, options.seed)
    pool = make_pool(cache, options.seed)
    wanted = set(filter(None, options.only.split(",")))
    for name, build, layout, description, arguments in SCENARIOS:
        image, truth_file = folder / f"{name}.img", folder / f"{name}.json"
        if wanted and name not in wanted:
            continue
        if truth_file.exists() and not options.force and json.loads(truth_file.read_text()).get("seed") == options.seed:
            continue
        print(f"building {name}", flush=True)
        truth_file.unlink(missing_ok=True)
        rng = random.Random(f"{options.seed}-{layout}")
        pdfs_truth = build(image, pdfs, pool, rng)
        truth_file.write_text(json.dumps({
            "name": name, "seed": options.seed, "description": description, "image": image.name,
            "bytes": image.stat().st_size, "quenriftArguments": arguments, "pdfs": pdfs_truth}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
