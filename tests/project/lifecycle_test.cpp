// A whole life: a new project gets three pages whose settings are changed
// and saved, the program ends, starts again with "open the last project",
// and every page comes back as it was left.
#include <QPlainTextEdit>

#include "project/app_fixture.h"
#include "core/ini/ini.h"

namespace {

class LifeCycleTest : public AppFixture {};

struct PageSettings {
  int workType;
  unsigned localPort, remotePort;
  std::uint32_t remoteIp;
  bool hexDisplay, autoClear, autoCrc, curLine;
  unsigned interval;
  QString send;  // member form
};

TEST_F(LifeCycleTest, PagesComeBackWithTheirOwnSettingsAfterARestart) {
  StartFrame();
  NewProject(QStringLiteral("生命"));
  ASSERT_EQ(frame()->Project().FileName(), QStringLiteral("生命.dpf"));
  EXPECT_EQ(pane()->windowTitle(), QStringLiteral("生命"));

  const PageSettings settings[] = {
      {0, 6101, 6201, 0x7F000001u, true, false, false, true, 150, QStringLiteral("第一\r\nline two")},
      {1, 0, 6202, 0x7F000002u, false, true, false, false, 250, QStringLiteral("x{\\r\\n}y\r\n\r\nz")},
      {2, 6103, 6203, 0x7F000003u, false, false, true, false, 350, QStringLiteral(" quoted \"a\" ")},
  };
  QStringList names;
  for (const PageSettings& s : settings) {
    CChildFrame* f = AddPage();
    ASSERT_NE(f, nullptr);
    names << m_lastProposal;
    CZarnView* v = f->GetActiveView();
    settings::PageParams p = v->Params();
    p.workType = s.workType;
    p.localPort = s.localPort;
    p.remotePort = s.remotePort;
    p.remoteIp = s.remoteIp;
    p.hexDisplay = s.hexDisplay;
    p.autoClear = s.autoClear;
    p.autoCrc = s.autoCrc;
    p.curLineOnly = s.curLine;
    p.interval = s.interval;
    p.sendText = s.send.toStdString();
    v->SetParams(p);
    v->SavePageParams();
  }
  EXPECT_EQ(names, QStringList({QStringLiteral("新建页面1"), QStringLiteral("新建页面2"), QStringLiteral("新建页面3")}));

  EndFrame();
  EXPECT_EQ(GetPrivateProfileString("proj", "last", "<none>", 100, SysIni()), "生命.dpf");
  ASSERT_TRUE(WritePrivateProfileString("proj", "open", "2", SysIni()));

  StartFrame();
  EXPECT_EQ(frame()->Project().FileName(), QStringLiteral("生命.dpf"));
  EXPECT_EQ(frame()->Project().Path(), QString::fromStdString(ProjFile("生命.dpf")));
  EXPECT_EQ(pane()->windowTitle(), QStringLiteral("生命"));
  EXPECT_EQ(ListTexts(), names);
  EXPECT_EQ(ListIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(frame()->OpenPages().isEmpty());  // nothing opens at start
  EXPECT_EQ(frame()->Project().LastId(), 3);
  EXPECT_EQ(frame()->Project().PageCounter(), 3);

  frame()->OnOpenAll();
  ASSERT_EQ(frame()->OpenPages().size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const PageSettings& s = settings[i];
    CZarnView* v = View(i);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(frame()->OpenPages()[i]->m_strPageName, names[i]);
    EXPECT_EQ(frame()->OpenPages()[i]->m_bNewest, FALSE);
    v->UpdateData(TRUE);  // what the controls show
    EXPECT_EQ(v->Params().workType, s.workType);
    EXPECT_EQ(v->Params().localPort, s.localPort);
    EXPECT_EQ(v->Params().remotePort, s.remotePort);
    EXPECT_EQ(v->Params().remoteIp, s.remoteIp);
    EXPECT_EQ(!!v->Params().hexDisplay, s.hexDisplay);
    EXPECT_EQ(!!v->Params().autoClear, s.autoClear);
    EXPECT_EQ(!!v->Params().autoCrc, s.autoCrc);
    EXPECT_EQ(!!v->Params().curLineOnly, s.curLine);
    EXPECT_EQ(v->Params().interval, s.interval);
    EXPECT_FALSE(v->HasEndpoint());
  }
  // Send texts with their line breaks; the stored escape reads back as a
  // line break, and a value's outer spaces and quotes do not survive the
  // file (as with the platform's profile reader).
  EXPECT_EQ(View(0)->SendText(), QStringLiteral("第一\r\nline two"));
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(View(0)->GetDlgItem(1001))->toPlainText(), QStringLiteral("第一\nline two"));
  EXPECT_EQ(View(1)->SendText(), QStringLiteral("x\r\ny\r\n\r\nz"));
  EXPECT_EQ(View(2)->SendText(), QStringLiteral("quoted \"a\""));
}

}  // namespace
