#!/bin/sh
# Builds the seed inputs of every fuzz target in OUT/<target>/ with the same
# real tools the tests use (mkfs.vfat, mkntfs, convert, cjpeg, ffmpeg, sox,
# zip, 7z, gcab, msibuild, Ghostscript, qpdf), plus a few hand-made headers for
# kinds no free tool writes (RAR, X3F, RAF). Seeds are cut to the targets' largest
# input, so nothing here grows large.
set -eu

out=${1:?usage: make_seeds.sh OUT}
largest=${2:-65536}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
quiet="-loglevel error -fflags +bitexact"

# Real files of every kind a carver follows.
mkdir files
convert -size 64x48 plasma:fractal -seed 7 files/photo.jpg
convert files/photo.jpg -resize 16x12 thumb.jpg
cp files/photo.jpg files/exif.jpg && exiftool -q -overwrite_original '-ThumbnailImage<=thumb.jpg' files/exif.jpg
cp files/photo.jpg files/bare.jpg && exiftool -q -overwrite_original -all= files/bare.jpg
convert -size 32x24 gradient:red-blue files/image.png
convert -size 32x24 gradient:red-blue files/image.bmp
convert -size 32x24 gradient:red-blue -compress none files/little.tif
convert -size 32x24 gradient:red-blue -compress none -define tiff:endian=msb files/big.tif
exiftool -q -overwrite_original -Artist=Quenrift -GPSLatitude=1 files/little.tif
sox -n -r 8000 -c 1 files/sound.wav synth 0.2 sine 440
ffmpeg $quiet -f lavfi -i testsrc=duration=0.2:size=32x32 -c:v mjpeg files/video.avi
ffmpeg $quiet -f lavfi -i testsrc=duration=0.2:size=32x32 -c:v msmpeg4 files/video.wmv
# An ASF file whose header does not begin with its file-properties object.
cp files/video.wmv files/other.wmv && printf '\000' | dd of=files/other.wmv bs=1 seek=30 conv=notrunc 2>/dev/null
ffmpeg $quiet -f lavfi -i testsrc=duration=0.2:size=32x32 files/video.mp4
ffmpeg $quiet -f lavfi -i testsrc=duration=0.2:size=32x32 -movflags frag_keyframe+empty_moov files/fragments.mp4
ffmpeg $quiet -f lavfi -i testsrc=duration=0.2:size=32x32 -c:v mpeg4 files/video.3gp
seq 1 300 > words.txt
zip -q -X files/archive.zip words.txt files/image.png
mkdir -p pkg/_rels pkg/word
echo '<Types/>' > 'pkg/[Content_Types].xml' && echo '<Relationships/>' > pkg/_rels/.rels
echo '<document/>' > pkg/word/document.xml
(cd pkg && zip -q -X ../files/report.docx '[Content_Types].xml' _rels/.rels word/document.xml)
7z a -bd -bso0 files/archive.7z words.txt >/dev/null
# The carver follows format 0.3, whose signature header is laid out as today's 0.4.
cp files/archive.7z files/old.7z && printf '\003' | dd of=files/old.7z bs=1 seek=7 conv=notrunc 2>/dev/null
gcab -c files/archive.cab words.txt
msibuild files/setup.msi -s Quenrift && msibuild files/setup.msi -a payload words.txt
printf '%%!PS\n/Helvetica 12 selectfont 72 720 moveto (Quenrift) show showpage\n' > page.ps
gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile=files/paper.pdf page.ps
qpdf --linearize files/paper.pdf files/linear.pdf
# PDF/A: an XMP metadata packet beside /Info.
gs -q -dBATCH -dNOPAUSE -dSAFER -dPDFA=2 -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB \
  -sDEVICE=pdfwrite -sOutputFile=files/pdfa.pdf page.ps
qpdf --object-streams=generate files/paper.pdf files/objstm.pdf
cp files/paper.pdf updated.pdf && printf '%% appended\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n0\n%%%%EOF\n' >> updated.pdf
mv updated.pdf files/
# RAR 2.x/3.x: marker, archive header, one stored file block, end of archive.
printf 'Rar!\032\007\000\357\276\163\000\000\015\000\000\000\000\000\000\000' > files/archive.rar
printf '\357\276\164\000\200\045\000\004\000\000\000\004\000\000\000\002\170\126\064\022\000\000\000\132\035\060\005\000\040\000\000\000a.txt' >> files/archive.rar
printf 'abcd\357\276\173\000\100\007\000' >> files/archive.rar
# X3F: "FOVb", its directory "SECd" and the closing pointer to it.
{ printf 'FOVb'; head -c 1020 /dev/zero; printf 'SECd'; head -c 500 /dev/zero; printf '\000\004\000\000'; } > files/image.x3f
# RAF: the fixed header with a preview at 148 and raw data at 4096.
{ printf 'FUJIFILMCCD-RAW 0201FF393501'; head -c 56 /dev/zero; printf '\000\000\000\224\000\000\023\210'
  head -c 8 /dev/zero; printf '\000\000\020\000\000\000\002\000'; head -c 3992 /dev/zero; } > files/image.raf

seed() {  # seed TARGET NAME < bytes
  mkdir -p "$out/$1"
  head -c "$largest" > "$out/$1/$2"
}

for file in files/*; do
  name=$(basename "$file")
  case $name in *.pdf) carver=pdf_carver_fuzzer ;; *) carver=carver_fuzzer ;; esac
  # The carver targets read two option bytes first: 512-byte sectors, one
  # sector per cluster, nothing owned, nothing unreadable; and 4 KiB clusters
  # with sector 3 owned by another file.
  { printf '\000\000'; cat "$file"; } | seed $carver "$name"
  { printf '\063\000'; cat "$file"; } | seed $carver "owned-$name"
  head -c 512 "$file" | seed classifier_fuzzer "$name"
done
for file in files/*.pdf; do
  name=$(basename "$file")
  seed pdf_trailer_fuzzer "$name" < "$file"
  seed pdf_check_fuzzer "$name" < "$file"
  { printf '\000\000'; cat "$file"; } | seed pdf_rebuild_fuzzer "$name"
  # The same PDF with the first sector of a photo between its second and
  # third sector, as a file system lays a fragmented file.
  { printf '\000\000'; head -c 1024 "$file"; head -c 512 files/photo.jpg; tail -c +1025 "$file"; } |
    seed pdf_rebuild_fuzzer "fragmented-$name"
done

# JPEGs of every coding the syntax follower reads: baseline, progressive,
# restart markers, grey, and an arithmetic-coded one it leaves unjudged.
convert -size 64x48 plasma:fractal -seed 7 samples.ppm
cjpeg -progressive samples.ppm > progressive.jpg
cjpeg -restart 1B -sample 2x2,1x1,1x1 samples.ppm > restarts.jpg
cjpeg -progressive -optimize -restart 1 samples.ppm > progressive-restarts.jpg
cjpeg -grayscale samples.ppm > grey.jpg
cjpeg -arithmetic samples.ppm > arithmetic.jpg
for file in files/photo.jpg files/exif.jpg progressive.jpg restarts.jpg progressive-restarts.jpg grey.jpg arithmetic.jpg; do
  seed jpeg_syntax_fuzzer "$(basename "$file")" < "$file"
done

# Boot sectors of real volumes, and a FAT directory sector for the classifier.
mkfs.vfat -C -F 12 fat12.img 1440 >/dev/null
mkfs.vfat -C -F 16 -s 4 fat16.img 32768 >/dev/null
mkfs.vfat -C -F 32 -s 1 fat32.img 65536 >/dev/null
truncate -s 8M ntfs.img && mkntfs -F -f -q -s 1024 -c 4096 ntfs.img >/dev/null 2>&1
for image in fat12 fat16 fat32 ntfs; do head -c 8192 $image.img | seed boot_probe_fuzzer $image; done
mcopy -i fat12.img words.txt ::WORDS.TXT && mmd -i fat12.img ::PHOTOS
# Whole small volumes with live, nested and deleted files for the file-system
# reading, and the start of larger ones.
mkfs.vfat -C tiny.img 64 >/dev/null
mcopy -i tiny.img words.txt ::WORDS.TXT && mmd -i tiny.img ::DOCS && mcopy -i tiny.img words.txt ::DOCS/COPY.TXT
mcopy -i tiny.img words.txt ::GONE.TXT && mdel -i tiny.img ::GONE.TXT
seed file_system_map_fuzzer tiny-fat12 < tiny.img
for image in fat16 fat32 ntfs; do head -c 65536 $image.img | seed file_system_map_fuzzer $image; done
# Messages of the file-system reading: a refusal, and a map with a deleted
# name whose record holds its data (the mark, map flag and refusal, then every
# number in 8 little-endian bytes, each text, list or data after its length).
python3 - "$out" <<'PYTHON'
import os, struct, sys
def number(n): return struct.pack('<q', n)
def data(b): return number(len(b)) + b
def runs(rs): return number(len(rs)) + b''.join(number(a) + number(b) for a, b in rs)
name = number(100) + data(b'/papers/report.pdf') + number(600) + runs([(98, 99)]) + number(1700000000) + data(b'%PDF-1.4\n')
messages = {
    'refusal': b'QFS1\x00\x04',
    'map': b'QFS1\x01\x00' + data(b'ntfs') + runs([(0, 15), (40, 47)]) + number(3) + number(24) + number(3)
           + number(1) + name,
}
folder = os.path.join(sys.argv[1], 'file_system_message_fuzzer')
os.makedirs(folder, exist_ok=True)
for title, message in messages.items():
    with open(os.path.join(folder, title), 'wb') as f: f.write(message)
PYTHON
# Records of an NTFS table: the table's own, whose data lies in runs, and a
# small file's, whose record holds its data (clusters of 4096 bytes, records of 1024).
printf '%%PDF-1.4\n%%%%EOF\n' > small.pdf && ntfscp -q ntfs.img small.pdf small.pdf
table=$(( $(od -An -t u8 -j 48 -N 8 ntfs.img) * 4 ))
for record in 0 64; do
  dd if=ntfs.img bs=1024 skip=$(( table + record )) count=1 2>/dev/null | seed ntfs_record_fuzzer record$record
done
# The root directory of a 1440 KiB FAT12 volume starts at sector 19.
dd if=fat12.img bs=512 skip=19 count=1 2>/dev/null | seed classifier_fuzzer fat-directory

# Branding files: 65 empty strings, then the four lines. The target takes a
# first byte that is odd for contents it compresses itself.
strings() { head -c 65 /dev/zero; printf 'Quenrift\r\nPDF rescue\r\nBrings back lost PDF documents\r\nhttps://quenrift.example\000'; }
{ printf '\001'; strings; } | seed branding_fuzzer plain
{ printf '\000'; strings | zlib-flate -compress; } | seed branding_fuzzer compressed

# zlib streams at three levels.
for level in 1 6 9; do
  zlib-flate -compress=$level < words.txt | seed zlib_fuzzer "words-$level"
  zlib-flate -compress=$level < words.txt | seed deflate_syntax_fuzzer "words-$level"
done
zlib-flate -compress < files/image.bmp | seed deflate_syntax_fuzzer image
zlib-flate -compress < files/image.bmp | seed zlib_fuzzer image
