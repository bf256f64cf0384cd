/*
 * Prepares the console, loads the program's texts, parses the arguments and hands over to one
 * command, whose result becomes the exit status. The texts are loaded before parsing because the
 * messages after that point draw on them. Status 2 means a command line that could not be parsed;
 * status 1 covers a text module that did not load and an exception that ended a command.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/backup_command.h"
#include "cli/command_line.h"
#include "cli/console_prompter.h"
#include "cli/probe_command.h"
#include "cli/rescue_command.h"
#include "cli/view_command.h"
#include "platform/executable_path.h"
#include "platform/program_arguments.h"
#include "platform/terminal.h"
#include "textmodule/text_catalogue.h"
#include "program_version.h"

int main(int argc, char** argv) {
  using namespace quenrift;
  UseUtf8Console();
  // Every text the program shows comes from the text module.
  std::string moduleError;
  if (!LoadTextModule(ExecutablePath(), moduleError)) {
    PrintError(moduleError);
    return 1;
  }
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.command) {
    PrintError(parsed.error);
    // The hint goes to the error stream, while help that was asked for goes to standard output and
    // can be piped.
    std::cerr << UsageHint(parsed.verb);
    return 2;
  }
  try {
    switch (parsed.command->kind) {
      case CommandKind::Help:
        std::cout << UsageText(parsed.command->helpVerb);
        return 0;
      case CommandKind::Version:
        std::cout << "quenrift-cli " << kProgramVersion << "\n";
        return 0;
      case CommandKind::Probe:
        return RunProbeCommand(parsed.command->probe);
      case CommandKind::Rescue:
        return RunRescueCommand(parsed.command->rescue);
      case CommandKind::View:
        return RunViewCommand(parsed.command->view);
      case CommandKind::Backup:
        return RunBackupCommand(parsed.command->backup);
    }
  } catch (const std::exception& error) {
    PrintError("stopped by an error", error.what());
  }
  // Reached after a caught exception, as each case above returns by itself.
  return 1;
}
