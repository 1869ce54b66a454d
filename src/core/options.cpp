#include "core/options.h"

#include <sys/stat.h>

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

ZarnOptions ParseOptions(const std::vector<std::string>& args, const FileExistsFn& exists) {
  ZarnOptions o;
  bool optionsEnded = false;
  for (const std::string& a : args) {
    const bool option = !optionsEnded && !a.empty() && a[0] == '-' &&
                        (a.compare(0, 2, "--") == 0 || a == "-h" || !exists(a));
    if (option) {
      if (a == "--") {
        optionsEnded = true;
      } else if (a == "--help" || a == "-h") {
        o.action = ZarnOptions::Action::Help;
        o.exitStatus = 0;
        return o;
      } else if (a == "--version") {
        o.action = ZarnOptions::Action::Version;
        o.exitStatus = 0;
        return o;
      } else if (a == "--open-all") {
        o.openAll = true;
      } else {
        o.action = ZarnOptions::Action::Error;
        o.error = "unknown option '" + a + "'";
        o.exitStatus = 2;
        return o;
      }
      continue;
    }
    if (!o.hasStartProject) {
      o.hasStartProject = true;
      o.startProject = a;
    }
  }
  return o;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program +
         " [--open-all] [PROJECT.dpf]\n"
         "\n"
         "Zarn: test and debug TCP and UDP connections by hand.\n"
         "\n"
         "  PROJECT.dpf   the project to open at start-up (\"none\": use the start-up\n"
         "                setting of the settings dialog); a name that begins with\n"
         "                \"-\" must be an existing file or follow \"--\"\n"
         "  --open-all    open every page of the start-up project\n"
         "  -h, --help    show this help and exit\n"
         "  --version     show the version and exit\n"
         "  --            end of options\n"
         "\n"
         "Settings and projects live in $ZARN_HOME when set, else beside the\n"
         "program when that folder is writable, else in ~/.local/share/zarn/.\n"
         "Qt's own options are taken from the environment (QT_QPA_PLATFORM, ...).\n";
}

std::string VersionText(std::string_view product, std::string_view version) {
  std::string text(product);
  text += ' ';
  text += version;
  text += '\n';
  return text;
}
