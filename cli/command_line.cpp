/*
 * Turns the words of the command line into a filled Command or an error text, and holds the usage
 * texts. ParseCommandLine chooses the command by the first argument and gives the rest to that
 * command's parser through an ArgumentReader. The parser describes what it accepts in an
 * ArgumentTable, whose pointers lead into the options, and ReadArguments fills them. Checks that
 * need the finished options, such as a missing source or two options that exclude each other,
 * follow after that. In the parsers an empty text means success, and the first fault found ends
 * the parse.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <map>
#include <set>

#include "source/sector_number_text.h"

namespace quenrift {
namespace {

// Splits "--name=value" and "--name value"; flags take no value.
class ArgumentReader {
 public:
  // Keeps a reference to the arguments, so the vector must outlive the reader.
  explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool Done() const { return index_ >= arguments_.size(); }

  // Takes the next argument; for an option "--x=v" splits off v into inlineValue.
  std::string Next(std::optional<std::string>& inlineValue) {
    // The index is not checked here: callers ask Done() first.
    std::string argument = arguments_[index_++];
    inlineValue.reset();
    const size_t equals = argument.find('=');
    // Needs the two dashes, so a path such as "a=b.img" stays whole. The split is at the first
    // equals sign: "--password=x=y" gives the value "x=y".
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = argument.substr(equals + 1);
      argument.resize(equals);
    }
    return argument;
  }

  // The inline value comes first, even an empty one as in "--out=". Otherwise the next argument is
  // taken whatever it looks like, so a value may itself begin with dashes. Nothing is returned
  // when the arguments have run out.
  std::optional<std::string> Value(std::optional<std::string>& inlineValue) {
    if (inlineValue) return inlineValue;
    if (Done()) return std::nullopt;
    return arguments_[index_++];
  }

 private:
  const std::vector<std::string>& arguments_;
  size_t index_ = 0;
};

// What one command accepts: options with a value, flags, and the plain
// arguments it takes in order.
struct ArgumentTable {
  std::string verb;
  // Option name to the field that receives its value. The table does not own its targets; they
  // must live until ReadArguments returns.
  std::map<std::string, std::optional<std::string>*> valued;
  std::map<std::string, bool*> flags;
  // Filled from the front. A positional that was not given is no error to ReadArguments: its
  // target stays as it was, and the parser checks for an empty one afterwards.
  std::vector<std::string*> positionals;
  std::string positionalNames;  // for the message when there is one too many
  std::set<std::string> numbers{};  // valued options whose value must be a sector number
  std::map<std::string, std::vector<std::string>*> repeated{};  // options that may be given again and again
};

// Fills the table's targets from the arguments; returns what was wrong, or an empty text.
std::string ReadArguments(ArgumentReader& reader, const ArgumentTable& table) {
  size_t positional = 0;
  // Names of the flags and single-value options met so far.
  std::set<std::string> seen;
  while (!reader.Done()) {
    std::optional<std::string> inlineValue;
    const std::string argument = reader.Next(inlineValue);
    // Options of the repeated table are left out, which is what lets them come more than once.
    const bool known = table.flags.contains(argument) || table.valued.contains(argument);
    // Taking the last of two values silently would run with one the user may not have meant.
    if (known && !seen.insert(argument).second) return argument + " is given twice";
    // A flag with an inline value, such as "--json=yes", does not match here. It is in neither of
    // the other tables, so it ends as an unknown option.
    if (const auto flag = table.flags.find(argument); flag != table.flags.end() && !inlineValue) {
      *flag->second = true;
    } else if (const auto option = table.valued.find(argument); option != table.valued.end()) {
      std::optional<std::string> value = reader.Value(inlineValue);
      if (!value) return argument + " needs a value";
      // Checks the form alone. The text is stored as typed, since whether a sector lies on the
      // source can be told only once the source is open.
      if (table.numbers.contains(argument) && !ParseSectorNumber(*value)) {
        return argument + " must be a sector number, not " + *value;
      }
      *option->second = *value;
    } else if (const auto more = table.repeated.find(argument); more != table.repeated.end()) {
      std::optional<std::string> value = reader.Value(inlineValue);
      if (!value) return argument + " needs a value";
      more->second->push_back(*value);
    } else if (argument.rfind("--", 0) == 0) {
      // Reached by names with two dashes that no table holds. An argument with a single dash, such
      // as "-x", is taken as a positional instead.
      return "unknown option for " + table.verb + ": " + argument;
    } else if (positional < table.positionals.size()) {
      *table.positionals[positional++] = argument;
    } else {
      return table.verb + " takes " + table.positionalNames + ", got another: " + argument;
    }
  }
  return "";
}

constexpr char kDefaultReportName[] = "quenrift-report.json";
// Begins with a space because it is appended to the command's name.
constexpr char kSourceNeeded[] = " needs a SOURCE (an image file or a block device)";

std::string ParseProbe(ArgumentReader& reader, ProbeOptions& options) {
  // The braces fill ArgumentTable in the order of its fields: verb, valued options, flags,
  // positionals and their names. Fields left off at the end stay empty.
  const std::string error =
      ReadArguments(reader, {"probe", {}, {{"--json", &options.json}}, {&options.source}, "one source"});
  if (!error.empty()) return error;
  return options.source.empty() ? std::string("probe") + kSourceNeeded : "";
}

// The partition numbers given with --partition, into options; what was wrong, or an empty text.
std::string ReadPartitionNumbers(const std::vector<std::string>& given, RescueOptions& options) {
  // Asked before the numbers are looked at, so this conflict is reported even when a number is
  // wrong too.
  if (!given.empty() && (options.first || options.last)) {
    return "--partition cannot be given with --first or --last: a partition has its own sectors";
  }
  for (const std::string& text : given) {
    const std::optional<SectorNumber> number = ParseSectorNumber(text);
    // The upper bound also keeps the cast to int below from losing digits.
    if (!number || *number < 1 || *number > 1000000) return "--partition must be a partition number, not " + text;
    const int partition = static_cast<int>(*number);
    // Compares the parsed numbers, not the texts. A second mention is refused, so the list holds
    // no partition twice.
    if (std::find(options.partitions.begin(), options.partitions.end(), partition) != options.partitions.end()) {
      return "--partition " + text + " is given twice";
    }
    options.partitions.push_back(partition);
  }
  return "";
}

std::string ParseRescue(ArgumentReader& reader, RescueOptions& options) {
  // The table can store a single value only through a pointer to an optional string, so --out
  // passes through a local one. The --partition texts wait in a list until ReadPartitionNumbers
  // has turned them into numbers.
  std::optional<std::string> outDir;
  std::vector<std::string> partitions;
  const std::string error = ReadArguments(
      reader, {"rescue",
               {{"--out", &outDir},
                {"--first", &options.first},
                {"--last", &options.last},
                {"--reason", &options.reason},
                {"--fs", &options.fs},
                {"--cluster", &options.cluster},
                {"--report", &options.report},
                {"--dfxml", &options.dfxml},
                {"--rebuild-effort", &options.rebuildEffort},
                {"--test-sudden-end", &options.suddenEnd}},
               {{"--quiet", &options.quiet},
                {"--no-rebuild", &options.noRebuild},
                {"--no-check", &options.noCheck},
                {"--no-fs", &options.noFs},
                {"--no-salvage", &options.noSalvage},
                {"--overwrite", &options.overwrite},
                {"--resume", &options.resume}},
               {&options.source},
               "one source",
               {"--first", "--last"},
               {{"--password", &options.passwords}, {"--partition", &partitions}}});
  if (!error.empty()) return error;
  if (options.source.empty()) return std::string("rescue") + kSourceNeeded;
  // Runs after all arguments are read, since --first or --last may stand behind --partition on the
  // line.
  if (const std::string wrong = ReadPartitionNumbers(partitions, options); !wrong.empty()) return wrong;
  if (!outDir || outDir->empty()) return "rescue needs --out DIR, the folder to save PDFs to";
  // Stored as given. The report path below adds a slash only where one is missing: "out" and
  // "out/" both give "out/quenrift-report.json".
  options.outDir = *outDir;
  // Without --report the report lies beside the PDFs it tells of.
  if (!options.report) options.report = options.outDir + (options.outDir.ends_with('/') ? "" : "/") + kDefaultReportName;
  // Of the options that take a word from a fixed list, this is the one compared here; the values
  // of --fs and --cluster pass on unchecked.
  if (options.reason && *options.reason != "deleted" && *options.reason != "formatted" &&
      *options.reason != "repartitioned") {
    return "--reason must be deleted, formatted or repartitioned, not " + *options.reason;
  }
  // A test alone: the option keeps its text, and RebuildEffortOf gives the number again where it
  // is needed.
  if (options.rebuildEffort && !RebuildEffortOf(*options.rebuildEffort)) {
    return "--rebuild-effort must be a whole number from 1 to 1000, not " + *options.rebuildEffort;
  }
  // Combinations in which one option would have no effect or contradict the other are refused, so
  // that no option is silently ignored. The order of the tests decides which message appears when
  // several apply.
  if (options.noCheck && options.rebuildEffort) return "--rebuild-effort has no use with --no-check";
  if (options.noCheck && !options.passwords.empty()) return "--password has no use with --no-check, which reads no PDF";
  if (options.noCheck && options.noRebuild) return "--no-rebuild has no use with --no-check, which skips the rebuild too";
  if (options.noCheck && options.noSalvage) return "--no-salvage has no use with --no-check, which finds nothing damaged";
  if (options.resume && options.overwrite) return "--resume keeps what the stopped run wrote; --overwrite starts over";
  return "";
}

std::string ParseView(ArgumentReader& reader, ViewOptions& options) {
  const std::string error =
      ReadArguments(reader, {"view", {}, {}, {&options.source, &options.sector}, "a source and a sector"});
  if (!error.empty()) return error;
  if (options.source.empty()) return std::string("view") + kSourceNeeded;
  if (options.sector.empty()) return "view needs a SECTOR, the number of the sector to show";
  // Checked here because the table's set of numbers covers options with a value, not positionals.
  return ParseSectorNumber(options.sector) ? "" : "SECTOR must be a sector number, not " + options.sector;
}

std::string ParseBackup(ArgumentReader& reader, BackupOptions& options) {
  // The first plain argument is the source and the second the image, so their order on the line
  // matters.
  const std::string error =
      ReadArguments(reader, {"backup",
                             {{"--first", &options.first}, {"--last", &options.last}},
                             {},
                             {&options.source, &options.image},
                             "a source and an image file",
                             {"--first", "--last"}});
  if (!error.empty()) return error;
  if (options.source.empty()) return std::string("backup") + kSourceNeeded;
  return options.image.empty() ? "backup needs an IMAGE, the file to copy the sectors into" : "";
}

// The commands that have options and a usage entry of their own; help and --version are not among
// them. A new command must be added here, in ParseCommandLine and in kCommandUsages, or its --help
// and its usage hint will not work.
bool IsCommand(const std::string& verb) {
  return verb == "probe" || verb == "rescue" || verb == "view" || verb == "backup";
}

// Looks at each argument without regard to its place, so "rescue disk.img --password -h" asks for
// help too, while "--password=-h" does not.
bool AsksForHelp(const std::vector<std::string>& arguments) {
  return std::find_if(arguments.begin(), arguments.end(),
                      [](const std::string& argument) { return argument == "--help" || argument == "-h"; }) !=
         arguments.end();
}

// An argument as a POSIX shell would need it typed: quoted when it holds
// anything beyond letters, digits and a few safe marks.
std::string ShellQuoted(const std::string& argument) {
  // An empty argument is not plain: it must become '' or it would vanish from the line.
  const bool plain = !argument.empty() && argument.find_first_not_of(
                                              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_-+=/.,:@%") == std::string::npos;
  if (plain) return argument;
  std::string quoted = "'";
  // Within single quotes a shell takes everything literally except the quote itself. So each one
  // closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program's name is put in front because the arguments begin with the command.
std::string CommandLineText(const std::vector<std::string>& arguments) {
  std::string text = "quenrift-cli";
  for (const std::string& argument : arguments) text += " " + ShellQuoted(argument);
  return text;
}

}  // namespace

std::optional<int> RebuildEffortOf(const std::string& text) {
  // Four characters are enough for 1000 and keep std::stoi from overflowing. The digit test keeps
  // out signs, spaces and trailing letters, some of which std::stoi would accept. "0500" passes as
  // 500, "00500" does not.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int effort = std::stoi(text);
  if (effort < 1 || effort > 1000) return std::nullopt;
  return effort;
}

// Fills either the command or the error, never both.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  // Must come before front(), which is undefined on an empty vector.
  if (arguments.empty()) {
    parsed.error = "no command given";
    return parsed;
  }
  Command command;
  const std::string& verb = arguments.front();
  // A named copy, since the reader refers to it until the parse is over.
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  ArgumentReader reader(rest);
  std::string error;
  // Whatever follows these words is ignored, so "help rescue" does not set helpVerb; "rescue
  // --help" does.
  if (verb == "--help" || verb == "-h" || verb == "help") {
    command.kind = CommandKind::Help;
  } else if (verb == "--version") {
    command.kind = CommandKind::Version;
  } else if (AsksForHelp(rest) && IsCommand(verb)) {
    // Before the command's own parse, which would refuse the rest of its arguments.
    command.kind = CommandKind::Help;
    command.helpVerb = verb;
  } else if (verb == "probe") {
    command.kind = CommandKind::Probe;
    error = ParseProbe(reader, command.probe);
  } else if (verb == "rescue") {
    command.kind = CommandKind::Rescue;
    error = ParseRescue(reader, command.rescue);
    // Set even when the parse failed; in that case the whole command is dropped below.
    command.rescue.commandLine = CommandLineText(arguments);
  } else if (verb == "view") {
    command.kind = CommandKind::View;
    error = ParseView(reader, command.view);
  } else if (verb == "backup") {
    command.kind = CommandKind::Backup;
    error = ParseBackup(reader, command.backup);
  } else {
    error = "unknown command: " + verb;
  }
  // Set on failure as well, so that the usage hint can keep to the command that was meant. An
  // unknown command does not set it.
  if (IsCommand(verb)) parsed.verb = verb;
  // An error leaves the half-filled command behind, so no caller can run with options that were
  // refused.
  if (error.empty()) {
    parsed.command = command;
  } else {
    parsed.error = error;
  }
  return parsed;
}

namespace {

// Each command's synopsis and what it does; --help after a command shows its own.
struct CommandUsage {
  const char* verb;
  // Synopsis and description are joined with no separator, so each must end with a line break.
  const char* synopsis;
  const char* description;
};

// Shown in this order. Nothing ties these texts to the parsers' tables: a changed option must be
// changed here by hand.
constexpr CommandUsage kCommandUsages[] = {
    {"probe", "  quenrift-cli probe [--json] SOURCE\n",
     "probe tells the file system, the sector size and the cluster layout of SOURCE (on a source\n"
     "without a boot sector, the layout its file starts point to); --json says it as JSON.\n"},
    {"rescue",
     "  quenrift-cli rescue SOURCE --out DIR [--first N] [--last N] [--partition N]...\n"
     "               [--reason deleted|formatted|repartitioned] [--fs FAT|FAT32|NTFS|OTHER]\n"
     "               [--cluster 512|1K|2K|4K|8K|16K|32K] [--report FILE] [--dfxml FILE]\n"
     "               [--no-rebuild | --no-check] [--no-salvage] [--rebuild-effort N] [--no-fs]\n"
     "               [--password TEXT]... [--overwrite | --resume] [--quiet]\n",
     "rescue writes every PDF it brings back into DIR as TEST_xxxxxxx.PDF, checks each against\n"
     "its own cross-reference data and rebuilds a damaged one from its pieces on SOURCE\n"
     "(--no-rebuild: check only, every PDF stays as carved; --no-check: no check either;\n"
     "--rebuild-effort: the search for one damaged PDF may take N times the usual steps, 1 by\n"
     "default; steps, not time, so the same SOURCE always gives the same files).\n"
     "A whole disk with a partition table is rescued partition by partition, each with its own\n"
     "file system, and each stretch no partition holds as a raw medium, in one run with one\n"
     "report that gives every file's partition; --partition N (again for more) rescues only\n"
     "the partitions probe lists under those numbers; --first/--last scan one range instead\n"
     "and go with no --partition.\n"
     "With --reason deleted (the default on FAT, exFAT, NTFS, ext) the sectors its file system\n"
     "still gives to live files are kept out of the rescued PDFs; --no-fs carves as if there\n"
     "were no file system.\n"
     "An encrypted PDF is read with the key of the empty user password or of a --password\n"
     "(each tried in turn, as the user's or the owner's); without one it is checked on its\n"
     "structure alone and reported unchecked, never intact.\n"
     "Beside a PDF that stays damaged goes TEST_xxxxxxx.salvaged.PDF, a new document of the\n"
     "pages whose objects all check out, when some do (--no-salvage: none).\n"
     "What the run found is written as JSON to DIR/quenrift-report.json or the FILE --report\n"
     "names; --dfxml also writes it as Digital Forensics XML (each file's state, sector runs\n"
     "and SHA-256); both are created new.\n"
     "rescue refuses to start while DIR holds rescued or salvaged PDFs or a report file exists;\n"
     "--overwrite removes each such name and writes a new file (a file never gets written into).\n"
     "While it runs, DIR holds its journal (quenrift-journal.txt and quenrift-survey-*.txt); a\n"
     "run killed or stopped goes on with --resume and the same SOURCE and options: the survey\n"
     "from where it came to, the PDFs whose files hold what it would write kept as they are.\n"},
    {"view", "  quenrift-cli view SOURCE SECTOR\n",
     "view prints one sector as a hexadecimal and character dump.\n"},
    {"backup", "  quenrift-cli backup SOURCE IMAGE [--first N] [--last N]\n",
     "backup copies the sectors --first to --last (the whole source by default) into IMAGE,\n"
     "a new file, unreadable sectors as zeros; an existing IMAGE is never overwritten. Stopped\n"
     "with Ctrl-C, the image is cut to the sectors copied.\n"},
};

constexpr char kSourceText[] =
    "SOURCE is a raw image of a partition or a disk, or a block device such as /dev/sdb1; it is\n"
    "only read.\n";
constexpr char kExitText[] =
    "Exit status: 0 run completed, 1 run could not start, a PDF could not be written or the\n"
    "image could not be made, 2 bad usage, 130 stopped by Ctrl-C (the PDFs written so far\n"
    "and the unfinished image stay).\n";

}  // namespace

std::string UsageText(const std::string& verb) {
  std::string text = "Usage:\n";
  // Two passes over the table, so that with no verb all synopses stand together at the top and the
  // descriptions follow in the same order.
  for (const CommandUsage& usage : kCommandUsages) {
    if (verb.empty() || verb == usage.verb) text += usage.synopsis;
  }
  if (verb.empty()) text += "  quenrift-cli --help | --version\n";
  text += std::string("\n") + kSourceText;
  for (const CommandUsage& usage : kCommandUsages) {
    if (verb.empty() || verb == usage.verb) text += usage.description;
  }
  return text + kExitText;
}

// The short form for use beside an error: synopses without descriptions. An empty verb lists every
// command.
std::string UsageHint(const std::string& verb) {
  std::string text = "Usage:\n";
  for (const CommandUsage& usage : kCommandUsages) {
    if (verb.empty() || verb == usage.verb) text += usage.synopsis;
  }
  // For "view" this ends in "(quenrift-cli view --help tells more)"; without a verb it names the
  // general --help.
  return text + "(quenrift-cli " + (verb.empty() ? "" : verb + " ") + "--help tells more)\n";
}

}  // namespace quenrift
