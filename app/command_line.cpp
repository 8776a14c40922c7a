/*
 * Turns the argument vector into a CommandLine record and answers the lines that ask for text
 * instead of a run. parseCommandLine prints nothing and only records what it found;
 * answerCommandLine later picks the text, the stream and the exit status from that record. Between
 * the two steps the caller can work out the profile path, so that the help can name it. The texts
 * build on one another: the help begins with the usage, which also follows the message for a
 * refused argument.
 */
#include "app/command_line.h"

#include <cstring>

#include "core/version.h"

// The scan starts at 1 because argv[0] is the program's own name. A profile named before --help
// stays in the result, while one behind it is never read: "--profile a.ini --help" returns help
// with profile a.ini.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty string, so strcmp never gets a null pointer; it matches no
        // option and is refused like an unknown argument.
        const char* a = argv[i] ? argv[i] : "";
        if (std::strcmp(a, "--profile") == 0 || std::strncmp(a, "--profile=", 10) == 0) {
            // "--profile=" has ten characters, so a[9] is either the '=' or the end of the bare
            // option. The bare form takes the next argument whatever it looks like, and ++i keeps
            // the loop from reading it again: "--profile --help" names a file called --help.
            const char* file = a[9] == '=' ? a + 10 : i + 1 < argc && argv[i + 1] ? argv[++i] : nullptr;
            // An option at the end of the line, "--profile=" and an empty next argument all end
            // here.
            if (!file || !*file) {
                line.action = CommandAction::bad;
                line.badArgument = "--profile";
                line.missingValue = true;
                return line;
            }
            line.profile = file;
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            line.action = CommandAction::help;
            return line;
        }
        if (std::strcmp(a, "--version") == 0) {
            line.action = CommandAction::version;
            return line;
        }
        line.action = CommandAction::bad;
        line.badArgument = a;
        return line;
    }
    return line;
}

std::string versionText() { return std::string(kProgramName) + " " + kProgramVersion + " (build " + kProgramBuild + ")"; }

std::string usageText() {
    return "Usage: tarvex-monitor [--profile FILE] [--help | --version]\n"
           "\n"
           "Options:\n"
           "  --profile FILE  keep the settings in FILE (created when missing)\n"
           "  -h, --help      show this help and exit\n"
           "  --version       show the version and exit\n";
}

std::string helpText(const std::string& profilePath) {
    std::string text = usageText();
    text +=
        "\n"
        "Tarvex Monitor shows four live meters in one small window: the load of the\n"
        "processors, free memory with uptime and the time of day, the traffic of one\n"
        "network interface and the messages waiting in a POP3 mailbox. Started without\n"
        "an option it opens its window on the display named by DISPLAY. Drag a meter to\n"
        "move the window; the right mouse button opens the menu (About, Settings,\n"
        "Read Mail, Close).\n"
        "\n"
        "Settings:\n"
        "  The settings are kept in a profile file named like the executable with the\n"
        "  extension .ini (tarvex-monitor.ini). It lies beside the executable when that\n"
        "  folder can be written. When it cannot, and always when the program is\n"
        "  installed system-wide (in /usr/bin, /usr/local/bin and the like), it lies in\n"
        "  $XDG_CONFIG_HOME/tarvex-monitor/, or ~/.config/tarvex-monitor/ when\n"
        "  XDG_CONFIG_HOME is not set. A damaged profile is copied to the same name\n"
        "  with .bad added (tarvex-monitor.ini.bad) before it is replaced.\n"
        "\n"
        "  --profile FILE keeps them in FILE instead, created as above when missing,\n"
        "  so that several monitors, each with a profile of its own, can run side by\n"
        "  side (one for each machine watched, say). Only one monitor at a time may use\n"
        "  a profile: a second one started with the same file is refused, since both\n"
        "  would write it. The lock is the file FILE.lock beside it.\n";
    if (!profilePath.empty()) text += "  This copy keeps its settings in " + profilePath + "\n";
    return text;
}

int answerCommandLine(const CommandLine& line, const std::string& profilePath, std::FILE* out, std::FILE* err) {
    std::string text;
    switch (line.action) {
    case CommandAction::run: return 0;
    case CommandAction::bad:
        if (line.missingValue)
            std::fprintf(err, "tarvex-monitor: option '%s' needs a file name\n%s", line.badArgument.c_str(), usageText().c_str());
        else
            std::fprintf(err, "tarvex-monitor: unknown option '%s'\n%s", line.badArgument.c_str(), usageText().c_str());
        std::fflush(err);
        return 2;
    case CommandAction::help: text = helpText(profilePath); break;
    case CommandAction::version: text = versionText() + "\n"; break;
    }
    // fputs may do no more than fill the stream's buffer, so its result is not used; the flush and
    // ferror below find a write that failed at either point.
    std::fputs(text.c_str(), out);
    // A full disk or a closed pipe is a failure, not a help shown.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}
