#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"

namespace quenrift {

// What qpdf, pdftoppm and pdftotext say of a PDF file inside a scratch folder.

// The text of each page, as pdftotext gives it.
std::vector<std::string> PageTexts(const ScratchDir& dir, const std::string& file);

// Whether qpdf --check finds nothing wrong (not even a warning).
bool PassesQpdfCheck(const ScratchDir& dir, const std::string& file);

// Whether pdftoppm renders every page without a word on stderr.
bool RendersCleanly(const ScratchDir& dir, const std::string& file);

// Where object number starts in the file, or where the object stream that
// holds it does, as qpdf reads the file's cross-reference data.
int64_t ObjectOffset(const ScratchDir& dir, const std::string& file, int number);

// The object numbers of each page's first content stream, in page order.
std::vector<int> PageContentObjects(const ScratchDir& dir, const std::string& file);

// The object numbers of each page's first image, in page order.
std::vector<int> PageImageObjects(const ScratchDir& dir, const std::string& file);

// The object number of the page tree's root.
int PageTreeRoot(const ScratchDir& dir, const std::string& file);

}  // namespace quenrift
