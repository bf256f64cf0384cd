#include "cli/command_line.h"

#include <map>

namespace quenrift {
namespace {

// Splits "--name=value" and "--name value"; flags take no value.
class ArgumentReader {
 public:
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool Done() const { return index_ >= arguments_.size(); }
  const std::string& Peek() const { return arguments_[index_]; }

  // Takes the next argument; for an option "--x=v" splits off v into inlineValue.
  std::string Next(std::optional<std::string>& inlineValue) {
    std::string argument = arguments_[index_++];
    inlineValue.reset();
    const size_t equals = argument.find('=');
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = argument.substr(equals + 1);
      argument.resize(equals);
    }
    return argument;
  }

  std::optional<std::string> Value(std::optional<std::string>& inlineValue) {
    if (inlineValue) return inlineValue;
    if (Done()) return std::nullopt;
    return arguments_[index_++];
  }

 private:
  const std::vector<std::string>& arguments_;
  size_t index_ = 0;
};

std::string ParseProbe(ArgumentReader& reader, ProbeOptions& options) {
  while (!reader.Done()) {
    std::optional<std::string> inlineValue;
    const std::string argument = reader.Next(inlineValue);
    if (argument == "--json" && !inlineValue) {
      options.json = true;
    } else if (argument.rfind("--", 0) == 0) {
      return "unknown option for probe: " + argument;
    } else if (options.source.empty()) {
      options.source = argument;
    } else {
      return "probe takes one source, got another: " + argument;
    }
  }
  return options.source.empty() ? "probe needs a SOURCE (an image file or a block device)" : "";
}

std::string ParseRescue(ArgumentReader& reader, RescueOptions& options) {
  const std::map<std::string, std::optional<std::string>*> valued{
      {"--out", nullptr},           {"--first", &options.first}, {"--last", &options.last},
      {"--reason", &options.reason}, {"--fs", &options.fs},       {"--cluster", &options.cluster},
      {"--report", &options.report}};
  bool haveOut = false;
  while (!reader.Done()) {
    std::optional<std::string> inlineValue;
    const std::string argument = reader.Next(inlineValue);
    if (argument == "--quiet" && !inlineValue) {
      options.quiet = true;
      continue;
    }
    const auto option = valued.find(argument);
    if (option != valued.end()) {
      std::optional<std::string> value = reader.Value(inlineValue);
      if (!value) return argument + " needs a value";
      if (option->second == nullptr) {
        options.outDir = *value;
        haveOut = true;
      } else {
        *option->second = *value;
      }
    } else if (argument.rfind("--", 0) == 0) {
      return "unknown option for rescue: " + argument;
    } else if (options.source.empty()) {
      options.source = argument;
    } else {
      return "rescue takes one source, got another: " + argument;
    }
  }
  if (options.source.empty()) return "rescue needs a SOURCE (an image file or a block device)";
  if (!haveOut || options.outDir.empty()) return "rescue needs --out DIR, the folder to save PDFs to";
  if (options.reason && *options.reason != "deleted" && *options.reason != "formatted" &&
      *options.reason != "repartitioned") {
    return "--reason must be deleted, formatted or repartitioned, not " + *options.reason;
  }
  return "";
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  if (arguments.empty()) {
    parsed.error = "no command given";
    return parsed;
  }
  Command command;
  const std::string& verb = arguments.front();
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  ArgumentReader reader(rest);
  std::string error;
  if (verb == "--help" || verb == "-h" || verb == "help") {
    command.kind = CommandKind::Help;
  } else if (verb == "--version") {
    command.kind = CommandKind::Version;
  } else if (verb == "probe") {
    command.kind = CommandKind::Probe;
    error = ParseProbe(reader, command.probe);
  } else if (verb == "rescue") {
    command.kind = CommandKind::Rescue;
    error = ParseRescue(reader, command.rescue);
  } else {
    error = "unknown command: " + verb;
  }
  if (error.empty()) {
    parsed.command = command;
  } else {
    parsed.error = error;
  }
  return parsed;
}

std::string UsageText() {
  return "Usage:\n"
         "  quenrift-cli probe [--json] SOURCE\n"
         "  quenrift-cli rescue SOURCE --out DIR [--first N] [--last N]\n"
         "               [--reason deleted|formatted|repartitioned] [--fs FAT|FAT32|NTFS|OTHER]\n"
         "               [--cluster 512|1K|2K|4K|8K|16K|32K] [--report FILE] [--quiet]\n"
         "  quenrift-cli --help | --version\n"
         "\n"
         "SOURCE is a raw image of a partition or a block device such as /dev/sdb1; it is only read.\n"
         "rescue writes every PDF it brings back into DIR as TEST_xxxxxxx.PDF.\n"
         "Exit status: 0 run completed, 1 run could not start or a PDF could not be written,\n"
         "2 bad usage, 130 stopped by Ctrl-C (the PDFs written so far stay).\n";
}

}  // namespace quenrift
