#include "helpers/tool_output_cache.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>

#include "helpers/scratch_dir.h"
#include "support/sha256.h"

namespace quenrift {
namespace {

std::span<const uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size() + 1};  // with its '\0', as a separator
}

std::string KeyOf(const std::string& folder, const std::string& command, const std::vector<std::string>& inputs,
                  const std::string& output) {
  Sha256 key;
  key.Add(BytesOf(command));
  for (const std::string& input : inputs) {
    key.Add(BytesOf(input));
    key.Add(BytesOf(Sha256Hex(ReadWholeFile(folder + "/" + input))));
  }
  key.Add(BytesOf(output));
  return key.HexDigest();
}

// A new file holding bytes, written under a unique name and then linked to
// path: a copy that another process linked first is kept, and none is ever
// written through.
void KeepNew(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return;  // the cache is only a shortcut: without it the tool runs again
  ::close(fd);
  {
    std::ofstream out(temporary, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Fails when another process kept the same fixture first: its copy stays.
    const int linked = out ? ::link(temporary.c_str(), path.c_str()) : -1;
    static_cast<void>(linked);
  }
  ::unlink(temporary.c_str());
}

void WriteNew(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::remove(path);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::vector<uint8_t> MadeByTool(const std::string& folder, const std::string& command,
                                const std::vector<std::string>& inputs, const std::string& output) {
  const char* cacheFolder = std::getenv("QUENRIFT_FIXTURE_CACHE");
  std::string kept;
  if (cacheFolder != nullptr && *cacheFolder != '\0') {
    std::filesystem::create_directories(cacheFolder);
    kept = std::string(cacheFolder) + "/" + KeyOf(folder, command, inputs, output);
    if (std::filesystem::exists(kept)) {
      std::vector<uint8_t> bytes = ReadWholeFile(kept);
      WriteNew(folder + "/" + output, bytes);
      return bytes;
    }
  }
  if (RunIn(folder, command) != 0) throw std::runtime_error("could not make " + output + ": " + command);
  std::vector<uint8_t> bytes = ReadWholeFile(folder + "/" + output);
  if (!kept.empty()) KeepNew(kept, bytes);
  return bytes;
}

}  // namespace quenrift
