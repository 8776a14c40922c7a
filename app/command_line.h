// The command line: --help (-h) and --version answer and end, --profile FILE names the settings
// file; anything else is refused.
#pragma once

#include <cstdio>
#include <string>

enum class CommandAction { run, help, version, bad };

struct CommandLine {
    CommandAction action = CommandAction::run;
    std::string badArgument;  // the refused argument, for action bad
    bool missingValue = false;  // for action bad: badArgument is an option that needs a value
    std::string profile;      // --profile FILE (or --profile=FILE); empty for the usual place
};

// Reads the arguments in order: the first --help, -h or --version decides; --profile takes the
// next argument as its file (a later one replaces it); any other argument before them refuses
// the whole line. No argument runs the monitor.
CommandLine parseCommandLine(int argc, const char* const* argv);

// "Tarvex Monitor 2.04 (build 151)"
std::string versionText();
// The synopsis and the options.
std::string usageText();
// The usage, what the program does and where it keeps its settings; profilePath is the profile
// this copy uses (left out when empty).
std::string helpText(const std::string& profilePath);

// Prints what the line asks for: help (naming profilePath) and version to out (status 0, or 1
// when out cannot be written), a refused argument and the usage to err (status 2).
int answerCommandLine(const CommandLine& line, const std::string& profilePath, std::FILE* out, std::FILE* err);
