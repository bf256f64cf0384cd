#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_check.h"

namespace quenrift {

// A folder of its own under /tmp for the PDFs a target writes, removed at exit.
class TargetFolder {
 public:
  explicit TargetFolder(const std::string& fuzzer) {
    std::string name = "/tmp/quenrift-" + fuzzer + "-XXXXXX";
    Require(::mkdtemp(name.data()) != nullptr, "a target folder can be made");
    path_ = name + "/";
  }
  ~TargetFolder() { ::rmdir(path_.c_str()); }
  TargetFolder(const TargetFolder&) = delete;
  TargetFolder& operator=(const TargetFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quenrift
