#pragma once

#include <string>

#include "helpers/scratch_dir.h"

namespace quenrift {

struct CliResult {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs quenrift-cli in the scratch folder, in English. QUENRIFT_CLI is the
// path of the program, given to every test by the build.
inline CliResult RunCli(const ScratchDir& scratch, const std::string& arguments) {
  CliResult result;
  result.status = scratch.Run("LC_ALL=C LANG=C " + std::string(QUENRIFT_CLI) + " " + arguments +
                              " >cli.out 2>cli.err; status=$?; cat cli.err >&2; exit $status");
  const auto out = scratch.ReadFile("cli.out");
  const auto err = scratch.ReadFile("cli.err");
  result.out.assign(out.begin(), out.end());
  result.err.assign(err.begin(), err.end());
  return result;
}

}  // namespace quenrift
