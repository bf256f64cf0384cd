#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenrift {

// A real PDF written by Ghostscript from a PostScript program: `pages` pages
// of text that depends on seed, each with an image of noise that keeps its
// Flate stream from shrinking, so the file grows by about imageBytes a page.
// Dated now, or at madeAt (seconds since 1970) when given.
std::vector<uint8_t> MakeRealPdf(const std::string& folder, uint32_t seed, int pages, int imageBytes,
                                 std::optional<int64_t> madeAt = std::nullopt);

// A one-page PDF with nothing on its page, as Ghostscript writes it and qpdf
// copies the page alone into a new file: under 600 bytes, small enough that
// NTFS keeps the data in the file's own record.
std::vector<uint8_t> MakeBlankPagePdf(const std::string& folder);

// A long PDF of text pages ("Page n", "square n*n"), as Ghostscript writes
// it and mutool rewrites it in object-number order, so each page's objects
// lie near the start and the shared font among the first: a document whose
// end is lost keeps most of its pages. With objectStreams, qpdf then puts its
// dictionaries into object streams.
std::vector<uint8_t> MakeLongTextPdf(const std::string& folder, int pages, bool objectStreams);

// A small hand-made PDF with a correct cross-reference table and one stream
// of seeded bytes of the given length; quick for tests that need many.
std::vector<uint8_t> MakeSimplePdf(uint32_t seed, int streamBytes);

// A small hand-made PDF whose one content stream holds data, with the given
// filter (a name such as "FlateDecode", an array such as
// "[/ASCII85Decode /FlateDecode]", or none when empty).
std::vector<uint8_t> MakePdfWithStream(const std::vector<uint8_t>& data, const std::string& filter);

// A zlib stream that inflates to blocks × 64 MiB of zeros and never ends:
// checking it takes far longer than any test may.
std::vector<uint8_t> EndlessFlate(int blocks);

}  // namespace quenrift
