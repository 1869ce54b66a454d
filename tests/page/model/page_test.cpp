// The page's model without its widgets: one copy of the parameters, kept
// within the schema's bounds, with a signal for every change.
#include "page/model/page.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <string>

#include "core/ini/ini.h"
#include "support/tempdir.h"

namespace {

TEST(PageModel, ParametersAreKeptWithinTheSchemasBoundsHoweverTheyAreSet) {
  struct Case {
    int given, kept;
  };
  for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{7, 7}, Case{settings::kMaxClientsLimit, settings::kMaxClientsLimit},
                       Case{settings::kMaxClientsLimit + 1, settings::kMaxClientsLimit}, Case{9999, settings::kMaxClientsLimit}}) {
    CPage page;
    settings::PageParams p;
    p.maxClients = c.given;
    page.SetParams(p);
    EXPECT_EQ(page.Params().maxClients, c.kept) << "SetParams " << c.given;
    page.Change([&](settings::PageParams& q) { q.maxClients = c.given; });
    EXPECT_EQ(page.Params().maxClients, c.kept) << "Change " << c.given;
  }
}

TEST(PageModel, EveryChangeIsSignalledAndLeavesTheOtherParametersAsTheyWere) {
  CPage page;
  QSignalSpy changed(&page, &CPage::paramsChanged);
  settings::PageParams p;
  p.workType = 2;
  p.localPort = 5000;
  p.sendText = "abc\r\n";
  p.replyRules = {"rule one"};
  page.SetParams(p);
  EXPECT_EQ(changed.count(), 1);
  page.Change([](settings::PageParams& q) { q.localPort = 0; });
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(page.Params().localPort, 0u);
  EXPECT_EQ(page.Params().workType, 2);
  EXPECT_EQ(page.Params().sendText, "abc\r\n");
  EXPECT_EQ(page.Params().replyRules, std::vector<std::string>{"rule one"});
}

// A section whose maximum of clients is past what a page serves reads as
// that limit, so a page opened from it and saved writes the limit.
TEST(PageModel, ASectionPastTheLimitOfClientsReadsAsTheLimit) {
  TempDir dir;
  const std::string path = dir.file("p.dpf");
  WriteFileBytes(path, "[pg]\r\nworktype=0\r\nmaxclients=5000\r\n");
  CPage page;
  page.SetParams(settings::ReadPageParams(CIniFile(path), "pg"));
  EXPECT_EQ(page.Params().maxClients, settings::kMaxClientsLimit);
}

// The model is for a run without a window: nothing of Qt Gui or Widgets is
// loaded into its process.
TEST(PageModel, TheProcessMapsNoQtGuiOrWidgets) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  const QByteArray all = maps.readAll();
  EXPECT_TRUE(all.contains("libQt6Core")) << "the check reads the wrong file";
  EXPECT_FALSE(all.contains("libQt6Gui"));
  EXPECT_FALSE(all.contains("libQt6Widgets"));
}

}  // namespace
