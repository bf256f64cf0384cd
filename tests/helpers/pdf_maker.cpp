/*
 * Makes PDFs for tests in three ways: Ghostscript turns PostScript written here into documents
 * with noise images, text or a blank page; MakePdfWithStream assembles a minimal one-page file by
 * hand around given data; and EndlessFlate builds compressed data that can serve as such a stream.
 * Content depends only on the arguments, with random bytes drawn from a seeded generator. The
 * tool-made files stay in the given folder under names formed from some of the arguments.
 */
#include "helpers/pdf_maker.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "helpers/scratch_dir.h"
#include "helpers/tool_output_cache.h"

namespace quenrift {

std::vector<uint8_t> MakeRealPdf(const std::string& folder, uint32_t seed, int pages, int imageBytes,
                                 std::optional<int64_t> madeAt) {
  std::mt19937 random(seed);
  const int side = 64;
  // A row is 64 pixels of 3 bytes, so imageBytes is rounded down to a multiple of 192, but to no
  // less than one row: 10000 gives 52 rows, or 9984 bytes.
  const int rows = std::max(1, imageBytes / (side * 3));
  std::ostringstream ps;
  ps << "%!PS\n/Helvetica findfont 14 scalefont setfont\n";
  for (int page = 0; page < pages; ++page) {
    ps << "72 720 moveto (Quenrift test document " << seed << " page " << page << ") show\n";
    ps << "72 100 translate 400 400 scale\n" << side << ' ' << rows << " 8 [" << side << " 0 0 " << rows
       << " 0 0] currentfile /ASCIIHexDecode filter false 3 colorimage\n";
    for (int i = 0; i < side * rows * 3; ++i) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(random() & 0xFF));
      ps << hex;
      if (i % 40 == 39) ps << '\n';
    }
    // The ">" ends the hex data; without it the filter would read on into the next commands.
    ps << ">\nshowpage\n";
  }
  const std::string name = "doc" + std::to_string(seed);
  {
    // The inner block closes the file, so that all of it is written before Ghostscript reads it.
    std::ofstream out(folder + "/" + name + ".ps");
    out << ps.str();
  }
  // Goes in front of the command as an environment variable, from which Ghostscript takes the
  // document's dates.
  const std::string date = madeAt ? "SOURCE_DATE_EPOCH=" + std::to_string(*madeAt) + " " : "";
  // With the automatic choice of filter off, images are stored with Flate and not as JPEG. Flate
  // loses nothing and can hardly shrink noise, so the file stays about as large as asked for.
  return MadeByTool(folder,
                    date + "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dAutoFilterColorImages=false "
                           "-sColorImageFilter=FlateEncode -o " + name + ".pdf " + name + ".ps",
                    {name + ".ps"}, name + ".pdf");
}

std::vector<uint8_t> MakeBlankPagePdf(const std::string& folder) {
  {
    std::ofstream out(folder + "/blank.ps");
    out << "%!PS\nshowpage\n";
  }
  // Taking the page into an empty document leaves Ghostscript's document-level data behind.
  return MadeByTool(folder,
                    "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o blank-gs.pdf blank.ps && "
                    "qpdf --empty --pages blank-gs.pdf 1 -- blank.pdf",
                    {"blank.ps"}, "blank.pdf");
}

std::vector<uint8_t> MakeLongTextPdf(const std::string& folder, int pages, bool objectStreams) {
  const std::string base = folder + "/long" + std::to_string(pages);
  {
    std::ofstream out(base + ".ps");
    // Page 7 reads "Page 7" and "square 49", so a page can be recognised by its text.
    out << "%!PS\n/Helvetica findfont 20 scalefont setfont\n1 1 " << pages
        << " { /n exch def 72 700 moveto (Page ) show n 10 string cvs show\n"
           "  72 650 moveto (square ) show n n mul 20 string cvs show showpage } for\n";
  }
  const std::string made = base + (objectStreams ? "-streams.pdf" : ".pdf");
  // Ghostscript writes the shared font last, where a lost end takes it with
  // every page; mutool writes objects by number, the font among the first.
  std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o '" + base + "-gs.pdf' '" + base +
                        ".ps' >/dev/null 2>&1 && mutool clean '" + base + "-gs.pdf' '" + base + ".pdf'";
  if (objectStreams) command += " && qpdf --object-streams=generate '" + base + ".pdf' '" + made + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("gs, mutool and qpdf could not make a PDF");
  return ReadWholeFile(made);
}

// The filter may be empty, a bare name such as FlateDecode, which gets its slash here, or an array
// in brackets, which is used as it is. The data must already be encoded to match; nothing is
// compressed here.
std::vector<uint8_t> MakePdfWithStream(const std::vector<uint8_t>& data, const std::string& filter) {
  std::string body;
  std::vector<size_t> offsets;
  body += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  // Each offset is taken just before its object is appended, in the order of object numbers,
  // because the table below lists them without naming them.
  offsets.push_back(body.size());
  body += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  offsets.push_back(body.size());
  body += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
  offsets.push_back(body.size());
  body += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>\nendobj\n";
  offsets.push_back(body.size());
  body += "4 0 obj\n<< /Length " + std::to_string(data.size()) + (filter.empty() ? "" : " /Filter " + (filter.front() == '[' ? filter : "/" + filter)) +
          " >>\nstream\n";
  body.append(data.begin(), data.end());
  body += "\nendstream\nendobj\n";
  const size_t xref = body.size();
  body += "xref\n0 5\n0000000000 65535 f \n";
  for (const size_t offset : offsets) {
    char line[24];
    // A table entry must be exactly 20 bytes, which is why there is a space before the line end.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    body += line;
  }
  body += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {body.begin(), body.end()};
}

std::vector<uint8_t> MakeSimplePdf(uint32_t seed, int streamBytes) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data(static_cast<size_t>(streamBytes));
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random() & 0xFF);
  return MakePdfWithStream(data, "");
}

// Returns a small zlib stream that unpacks to 64 MiB of zeros per block: 16 blocks make 1 GiB. It
// is never finished, so it has no final block and no checksum. A count below 1 still gives one
// block.
std::vector<uint8_t> EndlessFlate(int blocks) {
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
  const std::vector<uint8_t> zeros(size_t{64} << 20, 0);
  // Deflate can shrink zeros about 1000 to 1, so a 512th of the input, 128 KiB, is room enough for
  // one flush.
  std::vector<uint8_t> out(zeros.size() / 512);
  auto flush = [&] {
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
    return std::vector<uint8_t>(out.begin(), out.end() - stream.avail_out);
  };
  // After a full flush a block refers to nothing before it, so the second
  // one can be repeated as often as wanted.
  std::vector<uint8_t> data = flush();
  // The first flush also holds the zlib header, which may appear only once, so it is this second
  // one that gets repeated.
  const std::vector<uint8_t> block = flush();
  deflateEnd(&stream);
  for (int i = 1; i < blocks; ++i) data.insert(data.end(), block.begin(), block.end());
  return data;
}

}  // namespace quenrift
