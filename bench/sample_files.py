"""The real files the scenario images are built from, made once into a cache.

PDFs come from Debian documentation packages (downloaded and unpacked, never
installed) plus a few short ones printed by Ghostscript; every other kind is
made with the usual tools from a seeded random generator, so that a rerun
gives the same bytes.
"""
import gzip
import hashlib
import os
import random
import re
import shutil
import subprocess

# Packages whose documentation ships as PDF: LaTeX, Texinfo and DocBook output.
DOC_PACKAGES = ["r-doc-pdf", "asymptote-doc", "gnuplot-doc", "octave-doc",
                "auto-multiple-choice-doc-pdf", "docbook-xsl-doc-pdf", "gri-pdf-doc"]
FIXED_TIME = 1600000000  # every made file gets this mtime, so archives repeat
WORDS = ("sector cluster volume archive record header stream index table page "
         "image sound frame block chain entry offset length trailer object").split()


def run(*command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as source:
        for block in iter(lambda: source.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def is_valid_pdf(path):
    return subprocess.run(["qpdf", "--check", str(path)], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode in (0, 3)


def made_with(folder, seed):
    """Whether the folder holds a finished set of files made with this seed."""
    stamp = folder / ".done"
    return stamp.exists() and stamp.read_text() == str(seed)


def unpack_documentation(cache):
    debs = cache / "debs"
    root = cache / "root"
    debs.mkdir(parents=True, exist_ok=True)
    for package in DOC_PACKAGES:
        if not list(debs.glob(f"{package}_*.deb")):
            run("apt-get", "download", package, cwd=debs)
    for deb in sorted(debs.glob("*.deb")):
        run("dpkg-deb", "-x", str(deb), str(root))
    return root


def ghostscript_pdf(target, pages, rng):
    """A text PDF of a few pages; the random document ID is replaced by a fixed one."""
    program = target.with_suffix(".ps")
    with open(program, "w") as text:
        text.write("/Helvetica findfont 11 scalefont setfont\n")
        for _ in range(pages):
            for row in range(50):
                text.write(f"72 {740 - 14 * row} moveto ({' '.join(rng.choice(WORDS) for _ in range(9))}) show\n")
            text.write("showpage\n")
    run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-o", str(target), str(program))
    program.unlink()
    data = target.read_bytes()
    fixed = hashlib.md5(target.name.encode()).hexdigest().upper().encode()
    target.write_bytes(re.sub(rb"/ID \[<[0-9A-F]{32}><[0-9A-F]{32}>\]",
                              b"/ID [<" + fixed + b"><" + fixed + b">]", data))


def collect_pdfs(cache, seed):
    """Distinct valid PDFs, in a fixed order, as a list of paths."""
    folder = cache / "pdfs"
    if not made_with(folder, seed):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        root = unpack_documentation(cache)
        seen = set()
        for found in sorted(root.rglob("*.pdf*")):
            if found.is_symlink() or not found.is_file():
                continue
            data = gzip.decompress(found.read_bytes()) if found.suffix == ".gz" else found.read_bytes()
            digest = hashlib.sha256(data).hexdigest()
            if digest in seen or not data.startswith(b"%PDF-"):
                continue
            seen.add(digest)
            target = folder / found.name.removesuffix(".gz")
            while target.exists():
                target = target.with_name("x" + target.name)
            target.write_bytes(data)
        rng = random.Random(f"{seed}-ghostscript")
        for number, pages in enumerate((1, 2, 5, 12)):
            ghostscript_pdf(folder / f"printed-{number}.pdf", pages, rng)
        for pdf in folder.glob("*.pdf"):
            if not is_valid_pdf(pdf):
                pdf.unlink()
            else:
                os.utime(pdf, (FIXED_TIME, FIXED_TIME))
        (folder / ".done").write_text(str(seed))
    return sorted(folder.glob("*.pdf"))


def text_member(path, rng, words):
    path.write_text("\n".join(" ".join(rng.choice(WORDS) for _ in range(12)) for _ in range(words // 12)))


def picture(path, rng, size, image_format=""):
    target = f"{image_format}:{path}" if image_format else str(path)
    run("convert", "-seed", str(rng.randrange(1 << 30)), "-size", size, "plasma:fractal",
        "-strip", "-define", "png:exclude-chunks=date,time", "-quality", str(rng.randrange(80, 96)), target)


def media(path, rng, video, audio, extra):
    seconds = str(rng.randrange(2, 6))
    inputs = []
    if video:
        inputs += ["-f", "lavfi", "-i", f"testsrc=duration={seconds}:size={video}:rate=15"]
    if audio:
        inputs += ["-f", "lavfi", "-i", f"sine=frequency={rng.randrange(200, 900)}:duration={seconds}"]
    run("ffmpeg", "-nostdin", "-y", "-loglevel", "error", *inputs, "-threads", "1", *extra,
        "-fflags", "+bitexact", "-flags:v", "+bitexact", "-flags:a", "+bitexact", str(path))


def archive_members(folder, rng, pictures):
    folder.mkdir()
    members = []
    for index in range(rng.randrange(2, 5)):
        member = folder / f"notes{index}.txt"
        text_member(member, rng, rng.randrange(2000, 40000))
        members.append(member)
    for index in range(pictures):
        member = folder / f"photo{index}.jpg"
        picture(member, rng, f"{rng.randrange(200, 500)}x{rng.randrange(200, 400)}")
        members.append(member)
    for member in members:
        os.utime(member, (FIXED_TIME, FIXED_TIME))
    return [member.name for member in members]


def make_zip(path, rng, work):
    names = archive_members(work, rng, rng.randrange(0, 3))
    run("zip", "-X", "-q", str(path.resolve()), *names, cwd=work)


def make_docx(path, rng, work):
    work.mkdir()
    parts = {
        "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                               'content-types"><Default Extension="xml" ContentType="application/xml"/></Types>',
        "_rels/.rels": '<?xml version="1.0"?><Relationships/>',
        "word/document.xml": "<w:document><w:body>" + "".join(
            f"<w:p><w:r><w:t>{' '.join(rng.choice(WORDS) for _ in range(15))}</w:t></w:r></w:p>"
            for _ in range(rng.randrange(500, 4000))) + "</w:body></w:document>",
    }
    for name, text in parts.items():
        (work / name).parent.mkdir(parents=True, exist_ok=True)
        (work / name).write_text(text)
        os.utime(work / name, (FIXED_TIME, FIXED_TIME))
    picture(work / "word" / "image1.jpg", rng, f"{rng.randrange(300, 700)}x{rng.randrange(200, 500)}")
    os.utime(work / "word" / "image1.jpg", (FIXED_TIME, FIXED_TIME))
    run("zip", "-X", "-q", "-D", str(path.resolve()), *parts, "word/image1.jpg", cwd=work)


def make_7z(path, rng, work):
    names = archive_members(work, rng, rng.randrange(0, 2))
    run("7z", "a", "-bd", "-mmt=1", str(path.resolve()), *names, cwd=work)


def make_cab(path, rng, work):
    names = archive_members(work, rng, rng.randrange(0, 2))
    run("gcab", "-c", "-z", str(path.resolve()), *names, cwd=work)


def make_jpeg_exif(path, rng, work):
    picture(path, rng, f"{rng.randrange(400, 1000)}x{rng.randrange(300, 700)}")
    run("exiftool", "-q", "-overwrite_original", "-JFIF:all=", "-Make=Bench", f"-Model=Camera {rng.randrange(9)}",
        f"-DateTimeOriginal=2021:05:{rng.randrange(1, 28):02d} 10:00:00", str(path))


def make_wav(path, rng, work):
    run("sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", str(path), "synth", str(rng.randrange(1, 4)),
        "sine", str(rng.randrange(200, 900)), "sine", str(rng.randrange(200, 900)))


# Kind name, file extension and maker; every maker writes exactly one file.
MAKERS = [
    ("jpeg", "JPG", lambda p, r, w: picture(p, r, f"{r.randrange(400, 1000)}x{r.randrange(300, 700)}")),
    ("jpeg-exif", "JPG", make_jpeg_exif),
    ("png", "PNG", lambda p, r, w: picture(p, r, f"{r.randrange(150, 350)}x{r.randrange(150, 300)}")),
    ("bmp", "BMP", lambda p, r, w: picture(p, r, f"{r.randrange(150, 400)}x{r.randrange(100, 300)}", "BMP3")),
    ("tiff", "TIF", lambda p, r, w: picture(p, r, f"{r.randrange(150, 350)}x{r.randrange(100, 250)}")),
    ("wav", "WAV", make_wav),
    ("avi", "AVI", lambda p, r, w: media(p, r, "320x240", False, ["-c:v", "mjpeg", "-q:v", "6"])),
    ("mp4", "MP4", lambda p, r, w: media(p, r, "320x240", True, ["-c:v", "mpeg4", "-c:a", "aac"])),
    ("wmv", "WMV", lambda p, r, w: media(p, r, "320x240", True, ["-c:v", "wmv2", "-c:a", "wmav2", "-f", "asf"])),
    ("zip", "ZIP", make_zip),
    ("docx", "DOC", make_docx),
    ("7z", "7Z", make_7z),
    ("cab", "CAB", make_cab),
]


def make_pool(cache, seed, per_kind=4):
    """Files of the other kinds, as a list of paths."""
    folder = cache / "pool"
    if not made_with(folder, seed):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for kind, extension, maker in MAKERS:
            for index in range(per_kind):
                rng = random.Random(f"{seed}-{kind}-{index}")
                path = folder / f"{kind}_{index}.{extension.lower()}"
                maker(path, rng, folder / f"{kind}_{index}.parts")
                shutil.rmtree(folder / f"{kind}_{index}.parts", ignore_errors=True)
                os.utime(path, (FIXED_TIME, FIXED_TIME))
        (folder / ".done").write_text(str(seed))
    pool = []
    for kind, extension, _ in MAKERS:
        pool += sorted(folder.glob(f"{kind}_*.{extension.lower()}"))
    return pool
