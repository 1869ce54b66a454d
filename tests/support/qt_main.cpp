// Runs GoogleTest cases inside a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/accessible.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallAccessibleFactory();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
