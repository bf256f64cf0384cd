// Writes the branding file that the desktop program reads at start-up: one
// zlib stream of 65 leading strings and a 66th holding four lines.
//   make_branding OUTPUT PRODUCT-NAME SECOND-LINE STATUS-TEXT WEB-ADDRESS
#include <iostream>
#include <string>
#include <vector>

#include "support/file_streams.h"
#include "support/zlib_component.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: make_branding OUTPUT PRODUCT-NAME SECOND-LINE STATUS-TEXT WEB-ADDRESS\n";
    return 2;
  }
  // The leading strings are not read by the program; they name what follows.
  std::string data;
  for (int leading = 1; leading <= 65; ++leading) {
    data += "branding string " + std::to_string(leading);
    data += '\0';
  }
  for (int line = 2; line <= 5; ++line) {
    data += argv[line];
    data += line < 5 ? "\r\n" : "";
  }
  data += '\0';

  quenrift::TZLB zlib;
  zlib.SetCompressLevel(quenrift::TCompressionLevel::clMax);
  zlib.CompressToStream(data.data(), data.size());
  // A build output: the one of the build before is replaced.
  if (!quenrift::SaveStreamToFile(zlib.Output(), argv[1], quenrift::ExistingName::Replace)) {
    std::cerr << "make_branding: could not write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
