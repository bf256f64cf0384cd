// The branding-file reader on any file. With the first input byte odd, the
// rest is compressed first, so that the strings inside are explored as well
// as damaged zlib data. A refused file leaves the values alone; an accepted
// one gives values without line ends or surrounding blanks.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "shell/branding_file.h"
#include "support/file_streams.h"
#include "support/memory_stream.h"
#include "support/zlib_component.h"

namespace {

using namespace quenrift;

// A file of its own for the input, removed at exit.
class BrandingPath {
 public:
  BrandingPath() {
    char name[] = "/tmp/quenrift-branding-fuzzer-XXXXXX";
    const int fd = ::mkstemp(name);
    Require(fd >= 0, "a file for the input can be made");
    ::close(fd);
    path_ = name;
  }
  ~BrandingPath() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool IsTrimmedLine(const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos) return false;
  return value.empty() || (static_cast<unsigned char>(value.front()) > ' ' &&
                           static_cast<unsigned char>(value.back()) > ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const BrandingPath file;
  if (size == 0) return -1;
  TStrMemoryStream contents;
  if ((data[0] & 1) != 0) {
    TZLB zlib;
    zlib.CompressToStream(data + 1, size - 1);
    contents = TStrMemoryStream(std::move(zlib.Output().Bytes()));
  } else {
    contents = TStrMemoryStream(std::vector<uint8_t>(data + 1, data + size));
  }
  Require(static_cast<bool>(SaveStreamToFile(contents, file.path(), ExistingName::Replace)), "the input can be written");

  const BrandingValues untouched{"product", "status", "address"};
  BrandingValues values = untouched;
  if (!ReadBrandingFile(file.path(), values)) {
    Require(values.productName == untouched.productName && values.statusText == untouched.statusText &&
                values.webAddress == untouched.webAddress,
            "a refused file leaves the values alone");
    return 0;
  }
  Require(IsTrimmedLine(values.productName) && IsTrimmedLine(values.statusText) && IsTrimmedLine(values.webAddress),
          "each value is one trimmed line");
  return 0;
}
