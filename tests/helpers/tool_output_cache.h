#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenrift {

// Runs a shell command in folder, where it reads the files named in inputs
// and writes the file output, and returns output's bytes; throws when the
// command fails. ctest runs every test case in a process of its own, so many
// processes of one run make the same fixture: when QUENRIFT_FIXTURE_CACHE
// names a folder (ctest empties it at the start of each run), the first one
// keeps a copy there under a hash of the command, the inputs' names and bytes
// and the output's name, and the others copy that instead of running the
// tool again. The command must not name the folder itself, so that the same
// fixture made in two folders is found.
std::vector<uint8_t> MadeByTool(const std::string& folder, const std::string& command,
                                const std::vector<std::string>& inputs, const std::string& output);

}  // namespace quenrift
