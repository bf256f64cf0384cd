#!/usr/bin/env python3
"""Benchmark of the PDF check and rebuild on raw images.

    python3 bench/rebuild_bench.py CLI WORK [--pdfs N] [--seed N] [--overwritten N] [--encrypt]

Makes real PDFs (Ghostscript, and qpdf's object streams, linearized and
%PDF-2.0 shapes of them; with --encrypt each encrypted in turn with RC4-128,
AES-128 and AES-256 and an empty user password), then two images:

  fragmented.img  each PDF cut into 2 to 5 pieces on sector boundaries, the
                  pieces of all PDFs shuffled (in and out of order), with stale
                  random bytes and files no carver follows (GIF, MP3, text)
                  between them (some PDFs' end pieces then lie before
                  their headers);
  whole.img       the same PDFs unbroken among random bytes, 20 times their
                  size, where every carve is intact.

Prints a Markdown table: PDFs back byte for byte, damaged files reported
intact or rebuilt (must be 0), and the seconds of the survey, the carve and
the check/rebuild stage. On whole.img it also tells what the check adds to
the run: the best of three runs against the best of three with --no-check,
whose carve is the same but checks nothing.
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
from pathlib import Path

SECTOR = 512
DIGITS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def run(*command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def file_name(offset):
    number = offset // 512
    digits = ""
    for _ in range(7):
        digits = DIGITS[number % 36] + digits
        number //= 36
    return "TEST_" + digits + ".PDF"


def ghostscript_pdf(folder, index, rng):
    side = 64
    pages = rng.randint(1, 6)
    ps = ["%!PS\n/Helvetica findfont 14 scalefont setfont\n"]
    for page in range(pages):
        rows = max(1, rng.randint(3000, 40000) // (side * 3))
        ps.append("72 720 moveto (Benchmark document %d page %d) show\n" % (index, page))
        ps.append("72 100 translate 400 400 scale\n%d %d 8 [%d 0 0 %d 0 0] currentfile /ASCIIHexDecode filter "
                  "false 3 colorimage\n" % (side, rows, side, rows))
        # Scans and diagrams use few shades: the image deflates with Huffman
        # codes, as most Flate images in real documents do.
        palette = [rng.randrange(256) for _ in range(8)]
        ps.append(bytes(rng.choice(palette) for _ in range(side * rows * 3)).hex())
        ps.append(">\nshowpage\n")
    source = folder / ("doc%d.ps" % index)
    target = folder / ("doc%d.pdf" % index)
    source.write_text("".join(ps))
    run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dAutoFilterColorImages=false",
        "-sColorImageFilter=FlateEncode", "-o", str(target), str(source))
    return target


ENCRYPTIONS = [["128"], ["128", "--use-aes=y"], ["256"]]


def make_pdfs(folder, count, rng, encrypt=False):
    shapes = [[], ["--object-streams=generate"], ["--linearize"], ["--force-version=2.0", "--object-streams=generate"]]
    pdfs = []
    for index in range(count):
        classic = ghostscript_pdf(folder, index, rng)
        options = shapes[index % len(shapes)]
        if encrypt:
            # The shapes cycle by 4, the ciphers by 3: every shape meets every cipher.
            options = ["--allow-weak-crypto", "--encrypt", "", "owner", *ENCRYPTIONS[index % len(ENCRYPTIONS)], "--",
                       *options]
        if options:
            shaped = folder / ("shaped%d.pdf" % index)
            subprocess.run(["qpdf", *options, str(classic), str(shaped)], check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            classic = shaped
        pdfs.append(classic.read_bytes())
    return pdfs


def foreign_files(folder, rng):
    """Files of kinds no carver follows."""
    run("convert", "-size", "120x90", "xc:gray", "+noise", "Random", "picture.gif", cwd=folder)
    run("sox", "-n", "-r", "22050", "tone.wav", "synth", "1.5", "sine", "440", cwd=folder)
    run("ffmpeg", "-y", "-loglevel", "quiet", "-i", "tone.wav", "tone.mp3", cwd=folder)
    text = " ".join(rng.choice(["disk", "sector", "page", "note", "draft"]) for _ in range(4000)).encode()
    return [(folder / "picture.gif").read_bytes(), (folder / "tone.mp3").read_bytes(), text]


def padded(data):
    return data + bytes(-len(data) % SECTOR)


def pieces_of(pdf, rng):
    count = rng.randint(2, 5)
    sectors = len(pdf) // SECTOR
    cuts = sorted(rng.sample(range(1, max(sectors, count)), min(count - 1, max(sectors - 1, 1))))
    bounds = [0] + [cut * SECTOR for cut in cuts] + [len(pdf)]
    return [pdf[bounds[i]:bounds[i + 1]] for i in range(len(bounds) - 1)]


def fragmented_image(pdfs, foreign, rng, layout, overwritten=()):
    """overwritten: PDFs whose second piece is lost under random bytes."""
    items = []
    for number, pdf in enumerate(pdfs):
        pieces = pieces_of(pdf, rng)
        order = list(range(len(pieces)))
        if rng.random() < 0.5:
            rng.shuffle(order)
        items.append([(number, index, pieces[index]) for index in order])
    image = bytearray(SECTOR * 16)
    headers = {}
    # Deal the pieces of all PDFs out in turn, each PDF's own order kept.
    while any(items):
        queue = rng.choice([q for q in items if q])
        number, index, piece = queue.pop(0)
        if index == 0:
            headers[number] = len(image)
        layout.append({"pdf": number, "piece": index, "sector": len(image) // SECTOR, "bytes": len(piece)})
        image += padded(rng.randbytes(len(piece)) if index == 1 and number in overwritten else piece)
        gap = rng.random()
        if gap < 0.4:
            image += rng.randbytes(SECTOR * rng.randint(1, 24))
        elif gap < 0.8:
            image += padded(rng.choice(foreign))
    image += bytes(SECTOR * 64)
    return bytes(image), headers


def whole_image(pdfs, rng):
    image = bytearray(SECTOR * 16)
    headers = {}
    for number, pdf in enumerate(pdfs):
        headers[number] = len(image)
        image += padded(pdf)
        image += rng.randbytes(len(padded(pdf)) * 20)
    image += bytes(SECTOR * 64)
    return bytes(image), headers


def rescue(cli, work, name, options=()):
    out = work / ("out_" + name + "".join(options))
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    report = work / (name + "".join(options) + ".json")
    report.unlink(missing_ok=True)
    subprocess.run([cli, "rescue", str(work / (name + ".img")), "--out", str(out), "--quiet", "--report",
                    str(report), *options], check=True, stdout=subprocess.DEVNULL)
    return out, json.loads(report.read_text())


def run_seconds(report):
    return report["surveySeconds"] + report["carveSeconds"] + report["checkSeconds"]


def best_seconds(cli, work, name, options=()):
    return min(run_seconds(rescue(cli, work, name, options)[1]) for _ in range(3))


def ends_before_header(layout):
    """The PDFs whose last piece lies before their header on the medium: the
    carve finds no end after the header."""
    pieces = {}
    for piece in layout:
        pieces.setdefault(piece["pdf"], []).append(piece)
    ends = set()
    for number, placed in pieces.items():
        header = next(p["sector"] for p in placed if p["piece"] == 0)
        last = max(placed, key=lambda p: p["piece"])
        if last["sector"] < header:
            ends.add(number)
    return ends


def score(pdfs, headers, out, report, log):
    states = {f["name"]: f.get("state") for f in report["files"]}
    identical = wrong = 0
    counts = {"intact": 0, "rebuilt": 0, "damaged": 0}
    for number, pdf in enumerate(pdfs):
        name = file_name(headers[number])
        path = out / name
        state = states.get(name)
        if state:
            counts[state] += 1
        same = path.exists() and path.read_bytes() == pdf
        identical += same
        if state in ("intact", "rebuilt") and not same:
            # A check that passed on bytes that are not the original's.
            wrong += 1
        log.append({"pdf": number, "name": name, "state": state, "identical": same})
    return identical, wrong, counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("work")
    parser.add_argument("--pdfs", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--encrypt", action="store_true", help="encrypt every PDF (empty user password)")
    parser.add_argument("--overwritten", type=int, default=0,
                        help="also an image where this many PDFs lost a piece: what the salvage keeps")
    arguments = parser.parse_args()
    cli = str(Path(arguments.cli).resolve())
    work = Path(arguments.work)
    work.mkdir(parents=True, exist_ok=True)
    rng = random.Random(arguments.seed)
    pdfs = make_pdfs(work, arguments.pdfs, rng, arguments.encrypt)
    foreign = foreign_files(work, rng)

    for number, pdf in enumerate(pdfs):
        (work / ("original%d.pdf" % number)).write_bytes(pdf)
    rows = []
    layout = []
    for name, (image, headers) in (("fragmented", fragmented_image(pdfs, foreign, rng, layout)),
                                   ("whole", whole_image(pdfs, rng))):
        (work / (name + ".img")).write_bytes(image)
        out, report = rescue(cli, work, name)
        log = []
        identical, wrong, counts = score(pdfs, headers, out, report, log)
        before = ends_before_header(layout) if name == "fragmented" else set()
        endsBack = sum(1 for entry in log if entry["pdf"] in before and entry["identical"])
        (work / (name + "_truth.json")).write_text(json.dumps({"layout": layout, "files": log}, indent=1))
        plainOut, plain = rescue(cli, work, name, ["--no-rebuild"])
        plainIdentical, plainWrong, _ = score(pdfs, headers, plainOut, plain, [])
        added = ""
        if name == "whole":
            checked, unchecked = best_seconds(cli, work, name), best_seconds(cli, work, name, ["--no-check"])
            added = "%.3f s vs %.3f s: +%.1f %%" % (checked, unchecked, 100.0 * (checked - unchecked) / unchecked)
        rows.append("| %s | %d MiB | %d | %d (%.0f %%) | %d of %d | %d | %d / %d / %d | %.3f | %.3f | %.3f | %s |" % (
            name, len(image) >> 20, len(pdfs), identical, 100.0 * identical / len(pdfs), endsBack, len(before),
            wrong + plainWrong,
            counts["intact"], counts["rebuilt"], counts["damaged"], report["surveySeconds"],
            report["carveSeconds"], report["checkSeconds"], added))
        rows.append("| %s, --no-rebuild | | | %d | | | | %.3f | %.3f | %.3f | |" % (
            name, plainIdentical, plain["surveySeconds"], plain["carveSeconds"], plain["checkSeconds"]))
    print("| image | size | PDFs | byte-identical | of them with the end before the header | damaged reported "
          "intact/rebuilt | intact / rebuilt / damaged | survey s | carve s | check + rebuild s "
          "| run with check vs --no-check |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for row in rows:
        print(row)
    if arguments.overwritten:
        print()
        print(salvage_row(cli, work, pdfs, foreign, rng, arguments.overwritten))
    return 0


def page_count(path):
    result = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, text=True)
    return int(result.stdout.strip() or 0)


def salvage_row(cli, work, pdfs, foreign, rng, count):
    """A fragmented image where count PDFs lost their second piece: how many
    stay damaged, how many get a salvaged copy, and its pages against the
    pages the damaged originals had."""
    lost = set(rng.sample(range(len(pdfs)), min(count, len(pdfs))))
    image, headers = fragmented_image(pdfs, foreign, rng, [], lost)
    (work / "overwritten.img").write_bytes(image)
    out, report = rescue(cli, work, "overwritten")
    files = {f["name"]: f for f in report["files"]}
    damaged = salvaged = kept = total = unwritten = passed = 0
    for number in sorted(lost):
        entry = files.get(file_name(headers[number]))
        if not entry:
            unwritten += 1
            continue
        if entry.get("state") != "damaged":
            passed += 1  # intact or rebuilt with a piece of random bytes: wrong
            continue
        damaged += 1
        total += page_count(work / ("original%d.pdf" % number))
        if "salvaged" in entry:
            salvaged += 1
            kept += entry["pages"]
    return ("| overwritten | %d of %d PDFs lost a piece | not written %d | reported intact or rebuilt %d | damaged %d "
            "| salvaged %d | pages salvaged %d of %d in the damaged originals |"
            % (len(lost), len(pdfs), unwritten, passed, damaged, salvaged, kept, total))


if __name__ == "__main__":
    sys.exit(main())
