#pragma once
// The guide 帮助 → 使用说明 opens: README.md and docs/ (with the example
// projects), installed as <prefix>/share/doc/zarn/.

#include <QString>

class QWidget;

// The guide's first file for a program whose executable is in
// `programDir`, or "" when there is none: the installed README.md beside
// the program's prefix; for a program run from its build tree (the build
// folder or one below it), the source tree's.
QString GuideFile(const QString& programDir);

// Where the installed guide belongs for a program in `programDir` (what a
// box names when it is missing).
QString InstalledGuideFile(const QString& programDir);

// Opens the guide of the running program (of a program in `programDir`)
// with the desktop's viewer, through ShellOpen; a box says why when it is
// missing or no viewer could be started.
void OpenGuide(QWidget* owner);
void OpenGuide(QWidget* owner, const QString& programDir);
