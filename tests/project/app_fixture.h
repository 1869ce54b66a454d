#pragma once
// A real main frame in a temporary program folder, with the modal
// interactions answered by the test: dialogs from a queue of answers, message
// boxes recorded and answered with a settable reply, the open-file dialog
// with a settable path.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "page/childframe.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "core/fs/appfolder.h"
#include "project/fileview.h"
#include "shell/mainframe.h"
#include "support/tempdir.h"
#include "support/wait.h"

// The widget of `root` whose dynamic property "ctrlId" is `id`.
template <class T = QWidget>
T* FindCtrl(const QObject* root, int id) {
  for (T* w : root->findChildren<T*>())
    if (w->property("ctrlId").toInt() == id) return w;
  return nullptr;
}

struct RecordedBox {
  QString text;
  QString caption;
  UINT type;
};

class AppFixture : public ::testing::Test {
 protected:
  // A program folder whose sys.ini aims new pages at 127.0.0.1, and a
  // private place for the window profile.
  void SetUp() override {
    UseTestProgramFolder(m_dir);
    std::filesystem::create_directories(m_dir.file("config"));
    setenv("XDG_CONFIG_HOME", m_dir.file("config").c_str(), 1);
    SetMessageBoxHook([this](QWidget*, const QString& text, const QString& caption, UINT type) {
      m_boxes.push_back({text, caption, type});
      return (type & MB_YESNO) ? m_boxAnswer : IDOK;
    });
    SetModalHook([this](QDialog& dlg) {
      if (m_dialogAnswers.empty()) {
        ADD_FAILURE() << "unexpected dialog " << dlg.windowTitle().toStdString();
        return IDCANCEL;
      }
      auto answer = std::move(m_dialogAnswers.front());
      m_dialogAnswers.pop_front();
      ++m_dialogsShown;
      return answer(dlg);
    });
    SetOpenFileHook([this](const QString& title, const QString& fileName, const QString& filter,
                           const QString& folder) {
      m_openFileArgs = {title, fileName, filter, folder};
      return m_openFileAnswer;
    });
  }

  void TearDown() override {
    EndFrame();
    SetMessageBoxHook({});
    SetModalHook({});
    SetOpenFileHook({});
    unsetenv("XDG_CONFIG_HOME");
  }

  // Creates and shows the main frame (start-up steps included).
  CMainFrame* StartFrame(const QString& startProject = {}, bool openAll = false) {
    EndFrame();
    // As a new start of the program: the settings file read afresh.
    m_settings = std::make_unique<CSettingsStore>(GetSettingsFile());
    m_frame = std::make_unique<CMainFrame>(*m_settings);
    m_frame->m_strStartProject = startProject;
    m_frame->m_bOpenAllAtStart = openAll;
    EXPECT_TRUE(m_frame->Create());
    m_frame->show();
    return m_frame.get();
  }

  // The program ends: the window closes (shutdown steps) and is destroyed.
  void EndFrame() {
    if (!m_frame) return;
    m_frame->close();
    m_frame.reset();
    m_settings.reset();
    PumpEvents(20);
  }

  CMainFrame* frame() { return m_frame.get(); }
  CFileView* pane() { return m_frame->m_paneProject; }

  // ---- dialog answers
  // Types `text` into the name edit (1025) and presses OK; the dialog's own
  // OK handler decides whether it closes.
  static int TypeAndOk(QDialog& dlg, const QString& text) {
    auto* edit = FindCtrl<QLineEdit>(&dlg, 1025);
    EXPECT_NE(edit, nullptr);
    if (edit) edit->setText(text);
    auto* ok = FindCtrl<QAbstractButton>(&dlg, IDOK);
    EXPECT_NE(ok, nullptr);
    if (ok) ok->click();
    return dlg.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  }
  void QueueDialog(std::function<int(QDialog&)> answer) { m_dialogAnswers.push_back(std::move(answer)); }
  void QueueName(const QString& text) {
    QueueDialog([text](QDialog& dlg) { return TypeAndOk(dlg, text); });
  }
  // Accepts the add-page dialog's proposal as shown; records it.
  void QueueAcceptProposal() {
    QueueDialog([this](QDialog& dlg) {
      auto* edit = FindCtrl<QLineEdit>(&dlg, 1025);
      m_lastProposal = edit ? edit->text() : QString();
      return TypeAndOk(dlg, m_lastProposal);
    });
  }

  // ---- commands through their answers
  void NewProject(const QString& name) {
    QueueName(name);
    m_frame->OnNewProject();
  }
  // Adds a page; an empty name accepts the proposal. Returns its frame.
  CChildFrame* AddPage(const QString& name = {}) {
    if (name.isEmpty())
      QueueAcceptProposal();
    else
      QueueName(name);
    const int before = static_cast<int>(m_frame->OpenPages().size());
    m_frame->OnAddPage();
    if (m_frame->OpenPages().size() != before + 1) return nullptr;
    return m_frame->OpenPages().last();
  }
  // The proposal the add-page dialog would show now (cancelled).
  QString CurrentProposal() {
    QString shown;
    QueueDialog([&shown](QDialog& dlg) {
      auto* edit = FindCtrl<QLineEdit>(&dlg, 1025);
      shown = edit ? edit->text() : QString();
      return IDCANCEL;
    });
    m_frame->OnAddPage();
    return shown;
  }

  CZarnView* View(int i) {
    if (i < 0 || i >= m_frame->OpenPages().size() || !m_frame->OpenPages()[i]) return nullptr;
    return m_frame->OpenPages()[i]->GetActiveView();
  }
  CChildFrame* OpenFrameNamed(const QString& name) {
    for (const auto& f : m_frame->OpenPages())
      if (f && f->m_strPageName == name) return f;
    return nullptr;
  }
  QStringList ListTexts() {
    QStringList texts;
    for (int i = 0; i < pane()->GetCount(); ++i) texts << pane()->GetText(i);
    return texts;
  }
  std::vector<int> ListIds() {
    std::vector<int> ids;
    for (int i = 0; i < pane()->GetCount(); ++i) ids.push_back(pane()->GetItemData(i));
    return ids;
  }

  std::string AppFolder() const { return m_dir.path(); }
  std::string SysIni() const { return m_dir.file("sys.ini"); }
  std::string ProjFile(const std::string& name) const { return m_dir.file("proj/" + name); }
  // Writes a project file into the project folder, creating the folder.
  void WriteProject(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(m_dir.file("proj"));
    WriteFileBytes(ProjFile(name), bytes);
  }
  // A project "Big" of `pages` TcpServer pages p1, p2... on ephemeral ports
  // that open no socket by themselves.
  void WriteServerPagesProject(const std::string& name, int pages) const {
    std::string list = "[dpj]\r\nname=Big\r\ncount=" + std::to_string(pages) + "\r\n";
    std::string sections;
    for (int i = 1; i <= pages; ++i) {
      const std::string page = "p" + std::to_string(i);
      list += "wnd" + std::to_string(i) + "=" + page + "\r\n";
      sections += "[" + page + "]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\nautoCon=0\r\n";
    }
    WriteProject(name, list + sections);
  }

  TempDir m_dir;
  std::unique_ptr<CSettingsStore> m_settings;
  std::unique_ptr<CMainFrame> m_frame;
  std::vector<RecordedBox> m_boxes;
  int m_boxAnswer = IDYES;
  std::deque<std::function<int(QDialog&)>> m_dialogAnswers;
  int m_dialogsShown = 0;
  QString m_lastProposal;
  QStringList m_openFileArgs;
  QString m_openFileAnswer;
};
