// Placeholder; the application object replaces it.
#include "shell/zarnapp.h"

#include <QApplication>

#include "shell/mainframe.h"

int ZarnMain(int argc, char** argv) {
  QApplication app(argc, argv);
  CMainFrame frame;
  if (!frame.Create()) return 1;
  frame.show();
  return app.exec();
}
