/*
 * Turns the argument list into one ZarnOptions value and holds the texts for help and version.
 * ParseOptions goes through the arguments once from left to right; errors, help and version end it
 * at once, while rules that involve two options wait until the loop is over, since options may
 * come in any order. The file test is passed in as a function, so parsing touches the disk only
 * through it. Nothing is printed here; the caller acts on `action`, `error` and `exitStatus`.
 */
#include "core/options.h"

#include <sys/stat.h>

// stat follows symbolic links, so a link whose target is gone counts as missing, while a folder
// counts as existing.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

namespace {
// Works on a copy, so the result keeps what was parsed before the error; callers must look at
// `action` before the other fields.
ZarnOptions Failed(ZarnOptions o, std::string error) {
  o.action = ZarnOptions::Action::Error;
  o.error = std::move(error);
  o.exitStatus = 2;
  return o;
}
}  // namespace

ZarnOptions ParseOptions(const std::vector<std::string>& args, const FileExistsFn& exists) {
  ZarnOptions o;
  bool optionsEnded = false;
  bool namedProject = false;  // a project named outside --headless
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The order of the tests matters: `exists` is asked only for single-dash arguments other than
    // "-h", so a file named "--strict" still reads as the option unless "--" came before it.
    const bool option = !optionsEnded && !a.empty() && a[0] == '-' &&
                        (a.compare(0, 2, "--") == 0 || a == "-h" || !exists(a));
    if (option) {
      if (a == "--") {
        optionsEnded = true;
      } else if (a == "--help" || a == "-h") {
        // The first decisive argument wins: "--help --bogus" shows the help, "--bogus --help" is
        // an error. The checks after the loop are skipped too.
        o.action = ZarnOptions::Action::Help;
        o.exitStatus = 0;
        return o;
      } else if (a == "--version") {
        o.action = ZarnOptions::Action::Version;
        o.exitStatus = 0;
        return o;
      } else if (a == "--open-all") {
        o.openAll = true;
      } else if (a == "--headless") {
        if (o.headless) return Failed(o, "option '--headless' given twice");
        if (i + 1 >= args.size()) return Failed(o, "option '--headless' needs a project file");
        o.headless = true;
        o.hasStartProject = true;
        // The increment consumes the next argument before it can be tested as an option, so
        // "--headless --strict" runs a project named "--strict".
        o.startProject = args[++i];
      } else if (a == "--strict") {
        o.strict = true;
      } else if (a == "--print") {
        o.print = true;
      } else if (a == "--allow-log") {
        if (i + 1 >= args.size() || args[i + 1].empty()) return Failed(o, "option '--allow-log' needs a file");
        o.allowLog.push_back(args[++i]);
      } else {
        o.action = ZarnOptions::Action::Error;
        o.error = "unknown option '" + a + "'";
        o.exitStatus = 2;
        return o;
      }
      continue;
    }
    // Noted under --headless as well, so the check after the loop finds a second project in either
    // order: "a.dpf --headless b.dpf" and "--headless b.dpf a.dpf" both fail.
    if (!namedProject) {
      namedProject = true;
      if (!o.headless) {
        o.hasStartProject = true;
        o.startProject = a;
      }
    }
  }
  // Which of two projects a run without a window should run is not a guess
  // to make.
  if (o.headless && namedProject) return Failed(o, "'--headless' names the project; no other may be given");
  // Can only be judged here, as --headless may follow the options that need it. When several were
  // given, the message names one: --strict before --print before --allow-log.
  if (!o.headless && (o.strict || o.print || !o.allowLog.empty()))
    return Failed(o, std::string("option '") + (o.strict ? "--strict" : o.print ? "--print" : "--allow-log") +
                         "' needs '--headless'");
  return o;
}

// This text is not derived from ParseOptions, so a new or changed option has to be entered in
// both.
std::string UsageText(const std::string& program) {
  return "Usage: " + program +
         " [--open-all] [PROJECT.dpf]\n"
         "       " + program +
         " --headless PROJECT.dpf [--strict] [--print] [--allow-log FILE]...\n"
         "\n"
         "Zarn: test and debug TCP and UDP connections by hand.\n"
         "\n"
         "  PROJECT.dpf   the project to open at start-up (\"none\": use the start-up\n"
         "                setting of the settings dialog); a name that begins with\n"
         "                \"-\" must be an existing file or follow \"--\"\n"
         "  --open-all    open every page of the start-up project\n"
         "  --headless PROJECT.dpf\n"
         "                run the project without a window or display: open every\n"
         "                page and its endpoint (as \"连接所有\"), run until SIGTERM or\n"
         "                SIGINT, then end with status 0. Connection events go to\n"
         "                standard output, one line each; messages that would need\n"
         "                an answer go to standard error and take their default\n"
         "                button. No settings, project or layout file is written.\n"
         "  --strict      (with --headless) a page that cannot open its endpoint\n"
         "                ends the run with status 1 once the others are closed\n"
         "  --print       (with --headless) also every received and sent block on\n"
         "                standard output: \"[time] page 收→◆text\"\n"
         "  --allow-log FILE\n"
         "                (with --headless, repeatable) let a page of the project log\n"
         "                into FILE (relative to the current folder). Without it a\n"
         "                page logs only into the program's log/ folder or a file\n"
         "                the user chose or allowed in the window; any other log\n"
         "                file the project names is refused on standard error\n"
         "  -h, --help    show this help and exit\n"
         "  --version     show the version and exit\n"
         "  --            end of options\n"
         "\n"
         "Settings and projects live in $ZARN_HOME when set, else beside the\n"
         "program when that folder is writable, else in ~/.local/share/zarn/.\n"
         "Qt's own options are taken from the environment (QT_QPA_PLATFORM, ...);\n"
         "a headless run uses Qt's offscreen platform whatever it says.\n";
}

std::string VersionText(std::string_view product, std::string_view version) {
  std::string text(product);
  text += ' ';
  text += version;
  text += '\n';
  return text;
}
