#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenrift {

// A fresh temporary folder for one test, removed with everything in it when
// the test ends. Real tools (mkfs.vfat, zip, convert, ffmpeg, ...) run inside it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Runs a shell command with this folder as working directory; output goes
  // to a log that is printed when the command fails. Returns the exit status.
  int Run(const std::string& command) const;
  // Runs the command and fails the current test unless it exits with 0.
  void RunOrFail(const std::string& command) const;
  // What the command printed on stdout; throws when it fails.
  std::string Output(const std::string& command) const;

  std::vector<uint8_t> ReadFile(const std::string& name) const;
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Runs a shell command with folder as working directory, as ScratchDir::Run.
int RunIn(const std::string& folder, const std::string& command);

}  // namespace quenrift
