#!/usr/bin/env python3
"""PDFs from the makers an office meets every day, in the shapes they take
afterwards, rescued from four media.

    python3 bench/makers_bench.py CLI WORK [--seed N] [--only MEDIUM,...] [--peers]

Makers: Ghostscript, Cairo (poppler's pdftocairo), ReportLab, WeasyPrint,
img2pdf and, when it is installed, LibreOffice. Shapes of each maker's
document: as made, with object streams and a cross-reference stream,
linearized, encrypted with an empty user password (RC4-128, AES-128,
AES-256, by qpdf), edited after saving (an incremental update by MuPDF) and
signed (poppler's pdfsig, a throwaway certificate): another revision
appended after the first "%%EOF".

Media, built by scenarios.py from these PDFs: `one-piece` (each PDF in one
piece, deleted), `fragmented` (written into the holes of a full volume,
deleted), `formatted` (the fragmented volume quick-formatted) and `raw` (the
holes hold unknown data too, and every sector before the data area is
zeroed: no file system, 4 KiB clusters).

Prints a Markdown table per medium: for each maker and shape, the PDFs that
came back byte for byte, and the files reported intact or rebuilt that are
not byte-identical (must be 0). With --peers, PhotoRec and tsk_recover
(where installed) beside quenrift: byte-identical files only.
"""
import argparse
import json
import random
import shutil
import subprocess
import sys
from pathlib import Path

import scenarios
from rebuild_bench import ghostscript_pdf
from sample_files import make_pool, sha256

# The Python that has Debian's ReportLab and WeasyPrint, whatever python3 the PATH finds first.
SYSTEM_PYTHON = "/usr/bin/python3"

SHAPES = ["plain", "object-streams", "linearized", "rc4-128", "aes-128", "aes-256", "updated", "signed"]

REPORTLAB = r"""
import random, sys
from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas
rng = random.Random(sys.argv[2])
page = canvas.Canvas(sys.argv[1], pagesize=A4, invariant=1)
words = ["ledger", "invoice", "total", "amount", "paid", "due", "net", "account"]
for number in range(rng.randint(2, 5)):
    page.setFont("Helvetica", 11)
    for line in range(rng.randint(30, 60)):
        page.drawString(50, 800 - 13 * line, " ".join(rng.choice(words) for _ in range(9)) + " %d" % rng.randrange(10**6))
    page.showPage()
page.save()
"""


def run(*command, cwd=None, stdin=None):
    subprocess.run([str(part) for part in command], cwd=cwd, check=True, input=stdin,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def paragraphs(rng, count):
    words = "sector cluster volume archive record header stream index table page image".split()
    return [" ".join(rng.choice(words) for _ in range(rng.randint(40, 120))) for _ in range(count)]


def base_documents(folder, rng):
    """One document of each maker, name -> path."""
    made = {}
    made["ghostscript"] = ghostscript_pdf(folder, 0, rng)
    made["cairo"] = folder / "cairo.pdf"
    run("pdftocairo", "-pdf", ghostscript_pdf(folder, 1, rng), made["cairo"])
    made["reportlab"] = folder / "reportlab.pdf"
    run(SYSTEM_PYTHON, "-c", REPORTLAB, made["reportlab"], rng.randrange(1 << 30))
    html = folder / "page.html"
    html.write_text("<html><body><h1>Quarterly notes</h1>" +
                    "".join(f"<p>{text}</p>" for text in paragraphs(rng, 30)) + "</body></html>")
    made["weasyprint"] = folder / "weasyprint.pdf"
    run("weasyprint", html, made["weasyprint"])
    photo = folder / "photo.jpg"
    run("convert", "-seed", rng.randrange(1 << 20), "-size", "640x480", "plasma:fractal", "-quality", "85", photo)
    made["img2pdf"] = folder / "img2pdf.pdf"
    run("img2pdf", photo, "-o", made["img2pdf"])
    if shutil.which("soffice"):
        text = folder / "letter.txt"
        text.write_text("\n\n".join(paragraphs(rng, 20)))
        run("soffice", "--headless", "--convert-to", "pdf", "--outdir", folder, text)
        made["libreoffice"] = folder / "letter.pdf"
    return made


def sign(folder, source, target):
    nss = folder / "nss"
    if not nss.exists():
        nss.mkdir()
        run("certutil", "-N", "-d", f"sql:{nss}", "--empty-password")
        (folder / "noise").write_bytes(random.Random(7).randbytes(64))
        run("certutil", "-S", "-s", "CN=Makers Bench", "-n", "signer", "-x", "-t", "CT,C,C", "-d", f"sql:{nss}",
            "-z", folder / "noise", "-k", "rsa", "-g", "2048")
    run("pdfsig", "-nssdir", f"sql:{nss}", "-add-signature", "-nick", "signer", source, target)


def edit_incrementally(folder, source, target):
    script = folder / "edit.js"
    script.write_text("var doc = new PDFDocument(scriptArgs[0]);\n"
                      "var info = doc.getTrailer().get('Info');\n"
                      "if (!info) { info = doc.addObject({}); doc.getTrailer().put('Info', info); }\n"
                      "info.put('Title', doc.newString('Edited after saving'));\n"
                      "doc.save(scriptArgs[1], 'incremental');\n")
    shutil.copyfile(source, target)
    run("mutool", "run", script, target, target)


def shaped(folder, maker, source, shape):
    target = folder / f"{maker}-{shape}.pdf"
    encrypt = {"rc4-128": ["128", "--use-aes=n"], "aes-128": ["128", "--use-aes=y"], "aes-256": ["256"]}
    if shape == "plain":
        shutil.copyfile(source, target)
    elif shape == "object-streams":
        run("qpdf", "--object-streams=generate", source, target)
    elif shape == "linearized":
        run("qpdf", "--linearize", source, target)
    elif shape in encrypt:
        run("qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", *encrypt[shape], "--", source, target)
    elif shape == "updated":
        edit_incrementally(folder, source, target)
    elif shape == "signed":
        sign(folder, source, target)
    return target


def make_pdfs(folder, seed):
    """(maker, shape, path) for every maker and shape; made once per seed."""
    folder.mkdir(parents=True, exist_ok=True)
    index = folder / "index.json"
    if index.exists() and json.loads(index.read_text()).get("seed") == seed:
        return [tuple(entry) for entry in json.loads(index.read_text())["pdfs"]]
    rng = random.Random(seed)
    pdfs = []
    for maker, source in base_documents(folder, rng).items():
        for shape in SHAPES:
            pdfs.append((maker, shape, str(shaped(folder, maker, source, shape))))
    index.write_text(json.dumps({"seed": seed, "pdfs": pdfs}))
    return pdfs


def raw(image, pdfs, pool, rng):
    """As in-use-unknown-gaps, then every sector before the data area zeroed."""
    truth = scenarios.in_use_unknown_gaps(image, pdfs, pool, rng)
    first_data = scenarios.Fat32Image(image).first_data_sector
    with open(image, "r+b") as target:
        target.write(bytes(first_data * 512))
    return truth


MEDIA = [
    ("one-piece", scenarios.contiguous, []),
    ("fragmented", scenarios.fragmented, []),
    ("formatted", scenarios.quick_formatted, ["--reason", "formatted"]),
    ("raw", raw, ["--cluster", "4K"]),
]


def quenrift(cli, image, out, arguments):
    report = out / "report.json"
    subprocess.run([cli, "rescue", image, "--out", out, "--quiet", "--report", report, *arguments], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return {entry["sha256"]: entry.get("state") for entry in json.loads(report.read_text())["files"]}


def peers(image, out):
    """Byte-identical SHA-256 sets of the peers that are installed."""
    found = {}
    if shutil.which("photorec"):
        # PhotoRec writes nothing into a folder that is not there, and its log
        # into the folder it runs in.
        (out / "photorec").mkdir(parents=True, exist_ok=True)
        subprocess.run(["photorec", "/log", "/d", (out / "photorec" / "recup").resolve(), "/cmd", Path(image).resolve(),
                        "partition_none,options,paranoid,fileopt,everything,disable,pdf,enable,search"],
                       cwd=out / "photorec", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found["photorec"] = {sha256(path) for path in out.glob("photorec/recup*/*.pdf")}
    if shutil.which("tsk_recover"):
        subprocess.run(["tsk_recover", image, out / "tsk_recover"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        found["tsk_recover"] = {sha256(path) for path in out.glob("tsk_recover/**/*") if path.is_file()}
    return found


def medium_table(name, truth, pdfs, states, peer_sets):
    digest_of = {entry["source"]: entry["sha256"] for entry in truth["pdfs"]}
    wrong = sum(1 for digest, state in states.items() if state in ("intact", "rebuilt") and digest not in
                set(digest_of.values()))
    makers = sorted({maker for maker, _, _ in pdfs})
    lines = [f"### {name}: {sum(1 for d in digest_of.values() if d in states)} of {len(digest_of)} byte-identical, "
             f"{wrong} reported intact or rebuilt that are not", "",
             "| maker | " + " | ".join(SHAPES) + " |", "|---|" + "---|" * len(SHAPES)]
    for maker in makers:
        cells = []
        for shape in SHAPES:
            path = next((Path(p) for m, s, p in pdfs if m == maker and s == shape), None)
            digest = digest_of.get(path.name) if path else None
            cell = "-" if digest is None else "yes" if digest in states else "no"
            extra = "".join(f", {peer} {'yes' if digest in found else 'no'}" for peer, found in peer_sets.items())
            cells.append(cell + extra)
        lines.append(f"| {maker} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli")
    parser.add_argument("work", type=Path)
    parser.add_argument("--seed", type=int, default=3)
    parser.add_argument("--only", default="", help="comma-separated media")
    parser.add_argument("--peers", action="store_true")
    options = parser.parse_args()
    cli = str(Path(options.cli).resolve())
    options.work.mkdir(parents=True, exist_ok=True)
    pdfs = make_pdfs(options.work / "makers", options.seed)
    pool = make_pool(options.work / "cache", options.seed)
    wanted = set(filter(None, options.only.split(",")))
    for name, build, arguments in MEDIA:
        if wanted and name not in wanted:
            continue
        image = options.work / f"{name}.img"
        truth = {"pdfs": build(image, [Path(path) for _, _, path in pdfs], pool, random.Random(f"{options.seed}-{name}"))}
        out = options.work / f"out-{name}"
        shutil.rmtree(out, ignore_errors=True)
        (out / "quenrift").mkdir(parents=True)
        states = quenrift(cli, image, out / "quenrift", arguments)
        print(medium_table(name, truth, pdfs, states, peers(image, out) if options.peers else {}), flush=True)
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
