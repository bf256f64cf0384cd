/*
 * Answers questions about a PDF by running qpdf and the poppler tools in the scratch folder and
 * reading their output or exit status. Functions that return object numbers or offsets pick them
 * out of qpdf's text with regular expressions, so they depend on its wording. File names are put
 * in single quotes for the shell and must not contain one themselves.
 */
#include "helpers/pdf_inspection.h"

#include <regex>
#include <stdexcept>

namespace quenrift {
namespace {

int FirstReference(const std::string& text, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(key + " *([0-9]+) +[0-9]+ +R"))) {
    throw std::runtime_error("no " + key + " in " + text);
  }
  return std::stoi(match[1]);
}

// The first object number under the given heading of each page in qpdf's list of pages.
std::vector<int> FirstOfEachPage(const ScratchDir& dir, const std::string& file, const std::string& heading) {
  const std::string pages = dir.Output("qpdf --show-pages --with-images '" + file + "'");
  std::vector<int> objects;
  // An image line carries a name such as "/Im0: " before the reference and a content line does
  // not, hence the optional group. A page without an entry under the heading adds nothing, so the
  // result can be shorter than the page count.
  const std::regex first(heading + ":\\n +(/[^:]+: )?([0-9]+) 0 R");
  for (auto it = std::sregex_iterator(pages.begin(), pages.end(), first); it != std::sregex_iterator(); ++it) {
    objects.push_back(std::stoi((*it)[2]));
  }
  return objects;
}

}  // namespace

std::vector<std::string> PageTexts(const ScratchDir& dir, const std::string& file) {
  const std::string text = dir.Output("pdftotext -layout '" + file + "' -");
  std::vector<std::string> pages;
  size_t start = 0;
  // pdftotext ends each page with a form feed, so a page without text still gives a string, and
  // whatever follows the last feed is dropped.
  for (size_t feed = text.find('\f'); feed != std::string::npos; feed = text.find('\f', start)) {
    pages.push_back(text.substr(start, feed - start));
    start = feed + 1;
  }
  return pages;
}

bool PassesQpdfCheck(const ScratchDir& dir, const std::string& file) {
  return dir.Run("qpdf --check '" + file + "'") == 0;
}

bool RendersCleanly(const ScratchDir& dir, const std::string& file) {
  // pdftoppm can complain and still exit with 0, so stderr is kept in a file that must be empty.
  return dir.Run("pdftoppm -r 20 '" + file + "' rendered 2>.render.err && test ! -s .render.err") == 0;
}

int64_t ObjectOffset(const ScratchDir& dir, const std::string& file, int number) {
  const std::string xref = dir.Output("qpdf --show-xref '" + file + "'");
  std::smatch match;
  // Anchored to a line start, so that object 1 is not found in the line of object 11.
  const std::string object = "(^|\\n)" + std::to_string(number) + "/0: ";
  if (std::regex_search(xref, match, std::regex(object + "uncompressed; offset = ([0-9]+)"))) {
    return std::stoll(match[2]);
  }
  if (std::regex_search(xref, match, std::regex(object + "compressed; stream = ([0-9]+)"))) {
    // An object stream cannot lie in another one, so this goes one level deep.
    return ObjectOffset(dir, file, std::stoi(match[2]));
  }
  throw std::runtime_error("object " + std::to_string(number) + " not in " + file);
}

std::vector<int> PageContentObjects(const ScratchDir& dir, const std::string& file) {
  return FirstOfEachPage(dir, file, "content");
}

std::vector<int> PageImageObjects(const ScratchDir& dir, const std::string& file) {
  return FirstOfEachPage(dir, file, "images");
}

int PageTreeRoot(const ScratchDir& dir, const std::string& file) {
  const int catalogue = FirstReference(dir.Output("qpdf --show-object=trailer '" + file + "'"), "/Root");
  return FirstReference(dir.Output("qpdf --show-object=" + std::to_string(catalogue) + " '" + file + "'"),
                        "/Pages");
}

}  // namespace quenrift
