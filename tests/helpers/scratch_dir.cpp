/*
 * Gives a test its own folder and runs shell commands and file access inside it. Commands end up
 * in RunIn, which sends their output to a log in the folder and prints that log on a nonzero exit,
 * even one the caller accepts. Output adds a redirection of stdout to a second file, which it then
 * reads back.
 */
#include "helpers/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quenrift {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quenrift-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Taking an error_code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int ScratchDir::Run(const std::string& command) const { return RunIn(path_, command); }

int RunIn(const std::string& folder, const std::string& command) {
  const std::string log = folder + "/.command.log";
  // The parentheses make the log catch the output of a whole chain such as "a && b", not just of
  // its last command. The folder's path must not contain a single quote, which would end the
  // quoting.
  const std::string full = "cd '" + folder + "' && ( " + command + " ) >'" + log + "' 2>&1";
  const int status = std::system(full.c_str());
  // A shell ended by a signal has no exit status; 128 makes it count as a failure.
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  if (exitCode != 0) {
    std::ifstream in(log);
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::cerr << "command failed (" << exitCode << "): " << command << "\n" << output << "\n";
  }
  return exitCode;
}

// ASSERT_EQ returns from this method only, so the calling test goes on after the failure unless it
// checks for it.
void ScratchDir::RunOrFail(const std::string& command) const { ASSERT_EQ(Run(command), 0) << command; }

std::string ScratchDir::Output(const std::string& command) const {
  // The inner redirection takes stdout alone, so stderr still reaches the log.
  if (Run("( " + command + " ) >.output") != 0) throw std::runtime_error("failed: " + command);
  const std::vector<uint8_t> out = ReadFile(".output");
  return {out.begin(), out.end()};
}

std::vector<uint8_t> ScratchDir::ReadFile(const std::string& name) const { return ReadWholeFile(*this / name); }

void ScratchDir::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

bool ScratchDir::Exists(const std::string& name) const { return std::filesystem::exists(*this / name); }

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // In one read: byte by byte, an image of some megabytes takes seconds in the sanitized build.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::filesystem::file_size(path)));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) throw std::runtime_error("cannot read " + path);
  return bytes;
}

}  // namespace quenrift
