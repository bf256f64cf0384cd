/*
 * Makes one sample file for each kind in a fixed table, as bytes in memory. Each table entry pairs
 * a kind's name with a function that either runs a command in the scratch folder through FromTool
 * or lays the file out by hand with ByteWriter and seeded filler. MakeEveryKindFile runs the whole
 * table, MakeKindFile a single entry. Input files that a command does not create itself have to be
 * written before FromTool is called, and are named to it.
 */
#include "helpers/kind_files.h"

#include <functional>
#include <stdexcept>

#include "helpers/byte_writer.h"
#include "helpers/seeded_bytes.h"
#include "helpers/tool_output_cache.h"

namespace quenrift {
namespace {

// Inputs: the files in dir that the command reads.
std::vector<uint8_t> FromTool(const ScratchDir& dir, const std::string& command, const std::string& output,
                              const std::vector<std::string>& inputs = {}) {
  return MadeByTool(dir.path(), command, inputs, output);
}

// The start of a command for a one-second test clip; callers append the codec and the output name,
// hence the space at the end. The bitexact flag keeps ffmpeg from writing its own version into the
// file.
const char* kFfmpeg = "ffmpeg -y -loglevel error -fflags +bitexact -f lavfi -i testsrc=duration=1:size=64x64 ";

// RAR 1.5-4.x blocks: marker, archive header, one file block whose packed
// data follows its header, end of archive.
std::vector<uint8_t> CraftRar() {
  const std::vector<uint8_t> data = SeededBytes(3000, 7);
  ByteWriter rar;
  rar.PutBytes({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00});
  // The 13 is this header's own length: 2 bytes of checksum, 1 of type, 2 of flags, 2 of length
  // and 6 more.
  rar.PutLe16(0x90CF).PutBytes({0x73}).PutLe16(0x0000).PutLe16(13).PutLe16(0).PutLe32(0);
  const std::string name = "notes.bin";
  // The fixed fields of the file header take 32 bytes and the name follows them, so "notes.bin"
  // gives 41. A reader adds this length and the packed size to reach the next block; a field added
  // below must be counted here too.
  const uint16_t fileHeader = static_cast<uint16_t>(32 + name.size());
  rar.PutLe16(0x1234).PutBytes({0x74}).PutLe16(0x8000).PutLe16(fileHeader);
  // The data is stored as it is, so the packed and the unpacked size are the same number.
  rar.PutLe32(static_cast<uint32_t>(data.size())).PutLe32(static_cast<uint32_t>(data.size()));
  rar.PutBytes({0x02}).PutLe32(0xDEADBEEF).PutLe32(0x5A000000).PutBytes({0x1D, 0x30});
  rar.PutLe16(static_cast<uint16_t>(name.size())).PutLe32(0x20).PutText(name).PutBytes(data);
  rar.PutLe16(0x3DC4).PutBytes({0x7B}).PutLe16(0x4000).PutLe16(7);
  return rar.bytes();
}

// Sigma X3F: the last four bytes point back at the directory section.
std::vector<uint8_t> CraftX3f() {
  std::vector<uint8_t> file = ByteWriter().PutText("FOVb").PutLe32(0x00020002).PadTo(4096).bytes();
  const std::vector<uint8_t> image = SeededBytes(9000, 3);
  file.insert(file.end(), image.begin(), image.end());
  // Taken before the directory is appended, so it is the directory's own offset: 4096 + 9000 =
  // 13096. With 48 bytes of directory and the 4-byte pointer the file ends at 13148.
  const uint32_t directoryAt = static_cast<uint32_t>(file.size());
  ByteWriter directory;
  directory.PutText("SECd").PutLe32(0x00020000).PutLe32(3).PadTo(48);
  file.insert(file.end(), directory.bytes().begin(), directory.bytes().end());
  ByteWriter pointer;
  pointer.PutLe32(directoryAt);
  file.insert(file.end(), pointer.bytes().begin(), pointer.bytes().end());
  return file;
}

// Fujifilm RAF: the file ends at the raw data's offset plus the field at 68.
std::vector<uint8_t> CraftRaf() {
  const uint32_t rawAt = 2048;
  const uint32_t rawBytes = 7000;
  ByteWriter raf;
  raf.PutText("FUJIFILMCCD-RAW ").PutText("0201FF393501").PadTo(28).PutText("X-T99").PadTo(60).PutText("0100");
  // The numbers are big-endian here, unlike in the other handmade formats. The raw length stands
  // both at 68 and, after the raw offset, at 104; with these values the file ends at 2048 + 7000 =
  // 9048.
  raf.PadTo(68).PutBe32(rawBytes).PadTo(84).PutBe32(1024).PutBe32(1000).PadTo(100).PutBe32(rawAt).PutBe32(rawBytes);
  raf.PadTo(rawAt);
  std::vector<uint8_t> file = raf.bytes();
  const std::vector<uint8_t> raw = SeededBytes(rawBytes, 5);
  file.insert(file.end(), raw.begin(), raw.end());
  return file;
}

// The RIFF size counts the four letters of the form and the payload, but not the 8 bytes of "RIFF"
// and the size itself. A payload of 2500 gives a size of 2504 and a file of 2512 bytes. The form
// must have exactly four letters for this to hold.
std::vector<uint8_t> CraftRiff(const std::string& form, size_t payload) {
  ByteWriter riff;
  riff.PutText("RIFF").PutLe32(static_cast<uint32_t>(payload + 4)).PutText(form);
  std::vector<uint8_t> file = riff.bytes();
  const std::vector<uint8_t> body = SeededBytes(payload, 11);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

using Maker = std::function<std::vector<uint8_t>(const ScratchDir&)>;

// Built once, at the first call. It is a vector of pairs and not a map so that the order written
// here is the order in which the files come out.
const std::vector<std::pair<std::string, Maker>>& Makers() {
  static const std::vector<std::pair<std::string, Maker>> makers = {
      {"jpeg", [](const ScratchDir& d) { return FromTool(d, "convert -seed 3 -size 160x120 plasma:fractal photo.jpg", "photo.jpg"); }},
      {"jpeg-exif-thumbnail",
       [](const ScratchDir& d) {
         // exiftool puts thumb.jpg inside big.jpg, so the result is a JPEG that holds a second
         // complete JPEG near its start. Both pictures are made by the command itself, so no
         // inputs are named.
         return FromTool(d,
                         "convert -size 200x150 xc:gray +noise Random big.jpg && convert -size 40x30 xc:red thumb.jpg && "
                         "exiftool -q -overwrite_original -Make=Quenrift '-ThumbnailImage<=thumb.jpg' big.jpg",
                         "big.jpg");
       }},
      {"tiff", [](const ScratchDir& d) { return FromTool(d, "convert -size 90x70 xc:gray +noise Random -compress none scan.tif", "scan.tif"); }},
      {"png", [](const ScratchDir& d) { return FromTool(d, "convert -size 120x90 xc:gray +noise Random -strip image.png", "image.png"); }},
      {"bmp", [](const ScratchDir& d) { return FromTool(d, "convert -size 70x50 xc:gray +noise Random image.bmp", "image.bmp"); }},
      {"zip",
       [](const ScratchDir& d) {
         // Written first because zip reads it, and named as an input for the same reason. The
         // command makes b.txt itself, so that one is not named.
         d.WriteFile("a.bin", SeededBytes(20000, 1));
         return FromTool(d, "seq 1 4000 > b.txt && zip -q -X archive.zip a.bin b.txt", "archive.zip", {"a.bin"});
       }},
      {"ooxml",
       [](const ScratchDir& d) {
         // The folders have to exist before image1.bin can be written into them.
         d.RunOrFail("mkdir -p pkg/word/media");
         d.WriteFile("pkg/word/media/image1.bin", SeededBytes(15000, 2));
         // Zipping from inside pkg keeps the "pkg/" prefix out of the member names, and the
         // members are stored in the order given, [Content_Types].xml first. The quotes stop the
         // shell from reading the brackets as a pattern.
         return FromTool(d,
                         "cd pkg && printf '<?xml version=\"1.0\"?><Types/>' > '[Content_Types].xml' && "
                         "seq 1 2000 > word/document.xml && zip -q -X ../doc.docx '[Content_Types].xml' "
                         "word/document.xml word/media/image1.bin && cd ..",
                         "doc.docx", {"pkg/word/media/image1.bin"});
       }},
      {"ole2",
       [](const ScratchDir& d) {
         // An MSI database is an OLE2 compound file. The first msibuild call sets its summary
         // information, the second adds payload.bin as a stream.
         d.WriteFile("payload.bin", SeededBytes(30000, 4));
         return FromTool(d, "msibuild setup.msi -s Quenrift && msibuild setup.msi -a payload payload.bin", "setup.msi", {"payload.bin"});
       }},
      {"mp4", [](const ScratchDir& d) { return FromTool(d, std::string(kFfmpeg) + "-c:v mpeg4 clip.mp4", "clip.mp4"); }},
      {"3gp",
       [](const ScratchDir& d) {
         // H.263 allows only certain picture sizes. 176x144 is one of them and the 64x64 of
         // kFfmpeg is not, so the command is written out here.
         return FromTool(d,
                         "ffmpeg -y -loglevel error -fflags +bitexact -f lavfi -i testsrc=duration=1:size=176x144 "
                         "-c:v h263 -f 3gp clip.3gp",
                         "clip.3gp");
       }},
      {"wave", [](const ScratchDir& d) { return FromTool(d, "sox -n -r 8000 -c 1 tone.wav synth 0.5 sine 440", "tone.wav"); }},
      {"avi", [](const ScratchDir& d) { return FromTool(d, std::string(kFfmpeg) + "-c:v mjpeg clip.avi", "clip.avi"); }},
      {"asf", [](const ScratchDir& d) { return FromTool(d, std::string(kFfmpeg) + "-c:v msmpeg4 -packet_size 1000 clip.wmv", "clip.wmv"); }},
      {"cab",
       [](const ScratchDir& d) {
         d.WriteFile("c.bin", SeededBytes(12000, 6));
         return FromTool(d, "gcab -c pack.cab c.bin", "pack.cab", {"c.bin"});
       }},
      {"7z",
       [](const ScratchDir& d) {
         d.WriteFile("s.bin", SeededBytes(9000, 8));
         return FromTool(d, "7z a -bd -bso0 pack.7z s.bin", "pack.7z", {"s.bin"});
       }},
      {"gif", [](const ScratchDir& d) { return FromTool(d, "convert -seed 3 -size 96x64 plasma: image.gif", "image.gif"); }},
      {"mp3",
       [](const ScratchDir& d) {
         // Asks for a tag at both ends: ID3v2 before the audio frames and ID3v1, 128 bytes, after
         // them.
         return FromTool(d,
                         "ffmpeg -y -loglevel error -fflags +bitexact -f lavfi -i sine=frequency=440:duration=1 "
                         "-c:a libmp3lame -b:a 64k -id3v2_version 3 -write_id3v1 1 -metadata title=Tone tone.mp3",
                         "tone.mp3");
       }},
      {"rar", [](const ScratchDir&) { return CraftRar(); }},
      {"x3f", [](const ScratchDir&) { return CraftX3f(); }},
      {"raf", [](const ScratchDir&) { return CraftRaf(); }},
      {"acon", [](const ScratchDir&) { return CraftRiff("ACON", 2500); }},
      {"cdxa", [](const ScratchDir&) { return CraftRiff("CDXA", 4100); }},
  };
  return makers;
}

}  // namespace

// All makers work in the same folder, so each entry needs file names that no other entry uses;
// zip, for one, would add to an archive already there.
std::vector<KindFile> MakeEveryKindFile(const ScratchDir& dir) {
  std::vector<KindFile> files;
  for (const auto& [kind, maker] : Makers()) files.push_back({kind, maker(dir)});
  return files;
}

// Runs only the maker that matches, so the tools of the other kinds are not needed. An unknown
// name throws rather than giving an empty file.
std::vector<uint8_t> MakeKindFile(const ScratchDir& dir, const std::string& kind) {
  for (const auto& [name, maker] : Makers()) {
    if (name == kind) return maker(dir);
  }
  throw std::invalid_argument("no such kind: " + kind);
}

}  // namespace quenrift
