#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quenrift {

struct ProbeOptions {
  std::string source;
  bool json = false;
};

struct RescueOptions {
  std::string source;
  std::string outDir;
  std::optional<std::string> first;    // scan range, as typed
  std::optional<std::string> last;
  std::optional<std::string> reason;   // deleted | formatted | repartitioned
  std::optional<std::string> fs;       // FAT | FAT32 | NTFS | OTHER
  std::optional<std::string> cluster;  // 512 | 1K | ... | 32K
  std::optional<std::string> report;   // JSON report file; in the target folder unless --report names one
  std::optional<std::string> dfxml;    // the same run as Digital Forensics XML
  std::optional<std::string> rebuildEffort;  // times the usual steps the search for one damaged PDF may take
  std::vector<std::string> passwords;        // tried on encrypted PDFs after the empty one, in order
  std::vector<int> partitions;  // --partition: only these partitions of the table, numbered as probe lists them
  bool quiet = false;
  bool noRebuild = false;  // check the written PDFs, but leave damaged ones as carved
  bool noCheck = false;    // neither check nor rebuild: the carve alone, as fast as it goes
  bool noFs = false;       // carve without what the file system says of live files
  bool noSalvage = false;  // no salvaged copies beside the PDFs that stay damaged
  bool overwrite = false;  // replace earlier results (rescued PDFs, the report) by new files
  bool resume = false;     // go on with the stopped run whose journal the target folder holds
  // For tests only, left out of the usage: the run ends itself as a kill would,
  // at a point counted in work ("segment:N", "pdf:N", "journal:N").
  std::optional<std::string> suddenEnd;
  std::string commandLine;  // the whole command, as a shell would take it, for the reports
};

struct ViewOptions {
  std::string source;
  std::string sector;  // as typed
};

struct BackupOptions {
  std::string source;
  std::string image;
  std::optional<std::string> first;  // range to copy, as typed; the whole source by default
  std::optional<std::string> last;
};

enum class CommandKind { Help, Version, Probe, Rescue, View, Backup };

struct Command {
  CommandKind kind = CommandKind::Help;
  std::string helpVerb;  // with Help: the command whose usage is asked for; empty for all
  ProbeOptions probe;
  RescueOptions rescue;
  ViewOptions view;
  BackupOptions backup;
};

struct ParsedCommandLine {
  std::optional<Command> command;
  std::string error;  // what was wrong, when command is empty
  std::string verb;   // the command asked for, when it is one
};

// Reads the arguments after the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The multiple of the usual search given with --rebuild-effort, when it is 1 to 1000.
std::optional<int> RebuildEffortOf(const std::string& text);

// How the commands are used; verb narrows it to one command.
std::string UsageText(const std::string& verb = "");

// The synopsis of one command (of all when verb is none), and where to read more:
// what follows a usage error.
std::string UsageHint(const std::string& verb);

}  // namespace quenrift
