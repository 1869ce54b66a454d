#pragma once
// A main frame on a private program folder and profile: ZARN_HOME and
// XDG_CONFIG_HOME point into a TempDir, and QSettings' user path with them,
// so nothing of one case is seen by another.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <memory>

#include "platform/ui/modal.h"
#include "shell/mainframe.h"
#include "support/tempdir.h"
#include "support/wait.h"

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestProgramFolder(m_dir);
    const std::string config = m_dir.file("config");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config));
  }
  void TearDown() override {
    SetModalHook({});
    SetMessageBoxHook({});
    SetOpenFileHook({});
  }

  // A created frame (not shown); fails the test when Create() fails.
  std::unique_ptr<CMainFrame> MakeFrame() {
    auto frame = std::make_unique<CMainFrame>(m_settings);
    EXPECT_TRUE(frame->Create());
    return frame;
  }

  // WaitUntil that also runs the deferred deletions of closed windows
  // (the tests run outside exec(), where those would wait forever).
  static bool WaitClosed(const std::function<bool()>& pred, int timeoutMs = 2000) {
    return WaitUntil(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return pred();
        },
        timeoutMs);
  }

  TempDir m_dir;
  CSettingsStore m_settings{m_dir.file("sys.ini")};  // $ZARN_HOME/sys.ini
};
