// Build tool: compresses a shared object with zlib and writes a C++ source
// file that carries the compressed bytes, so the program holds the module
// inside itself instead of beside it.
//
//   embed_module MODULE OUTPUT.cpp HEADER FUNCTION
//
// OUTPUT.cpp includes HEADER and defines quenrift::FUNCTION(), returning the
// bytes as std::span<const uint8_t>.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/zlib_component.h"

namespace {

std::vector<uint8_t> ReadModule(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SourceFor(const std::vector<uint8_t>& compressed, size_t moduleSize, const std::string& header,
                      const std::string& function) {
  std::ostringstream source;
  source << "// Made by tools/embed_module from a module of " << moduleSize << " bytes; do not edit.\n"
         << "#include \"" << header << "\"\n\nnamespace quenrift {\nnamespace {\n\n"
         << "const uint8_t kCompressedModule[" << compressed.size() << "] = {";
  for (size_t i = 0; i < compressed.size(); ++i) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x,", compressed[i]);
    source << (i % 16 == 0 ? "\n    " : " ") << byte;
  }
  source << "\n};\n\n}  // namespace\n\n"
         << "std::span<const uint8_t> " << function << "() { return kCompressedModule; }\n\n"
         << "}  // namespace quenrift\n";
  return source.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: embed_module MODULE OUTPUT.cpp HEADER FUNCTION\n";
    return 2;
  }
  try {
    const std::vector<uint8_t> module = ReadModule(argv[1]);
    quenrift::TZLB deflater;
    deflater.SetCompressLevel(quenrift::TCompressionLevel::clMax);
    deflater.CompressToStream(module.data(), module.size());
    const std::string source = SourceFor(deflater.Output().Bytes(), module.size(), argv[3], argv[4]);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!(out << source) || !out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "embed_module: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
