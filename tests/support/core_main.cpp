// Runs GoogleTest cases inside a QCoreApplication: for the layers below the
// widgets, so their test programs link no Qt Gui or Widgets.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
