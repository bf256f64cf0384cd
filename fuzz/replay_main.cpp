// Runs a fuzz target's entry point over saved inputs, without libFuzzer: each
// file named, and each file of each folder named (first name first, so a
// failure is easy to repeat). The ordinary sanitizer build links every target
// with this, so the kept corpus and every input that ever failed are checked
// like any other test, with any compiler.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// No target takes more than 64 KiB and two option bytes; a larger file is not
// an input saved by a fuzzer.
constexpr std::uintmax_t kLargestInput = 1 << 20;

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& named) {
  if (!std::filesystem::is_directory(named)) return {named};
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(named)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

bool Replay(const std::filesystem::path& input) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(input, error);
  if (error || size > kLargestInput) {
    std::fprintf(stderr, "%s: not an input (missing, or over %ju bytes)\n", input.c_str(), kLargestInput);
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::ifstream in(input, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) {
    std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
    return false;
  }
  // libFuzzer hands an empty input over as a valid pointer too.
  static const uint8_t kNoByte = 0;
  // The target aborts (with the sanitizers' report) when a property fails.
  LLVMFuzzerTestOneInput(bytes.empty() ? &kNoByte : bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s INPUT_FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    for (const std::filesystem::path& input : InputsOf(argv[i])) {
      std::fprintf(stderr, "replaying %s\n", input.c_str());
      if (!Replay(input)) return 1;
      ++replayed;
    }
  }
  // A replay of nothing would pass without checking anything.
  if (replayed == 0) {
    std::fprintf(stderr, "no inputs found\n");
    return 1;
  }
  std::printf("%zu inputs replayed\n", replayed);
  return 0;
}
