// The status bar counts the pages while every page of a big project opens,
// from the event loop at start-up and at once with 打开所有.
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QWindow>

#include "project/app_fixture.h"

namespace {

constexpr int kPages = 80;

// n of "正在打开页面 n/N" when N is the test's page count, else -1.
int DoneOf(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^正在打开页面 (\\d+)/(\\d+)$"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch() || m.captured(2).toInt() != kPages) return -1;
  return m.captured(1).toInt();
}

// The texts a label had each time it was painted.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QLabel* label) : m_label(label) { label->installEventFilter(this); }
  QStringList m_texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == m_label && e->type() == QEvent::Paint) m_texts << m_label->text();
    return false;
  }

 private:
  QLabel* m_label;
};

class OpenProgressTest : public AppFixture {
 protected:
  // The last project: kPages TcpServer pages that open no socket by
  // themselves.
  void SetUp() override {
    AppFixture::SetUp();
    WriteServerPagesProject("big.dpf", kPages);
    WriteFileBytes(SysIni(), "[proj]\r\nrIp=127.0.0.1\r\nopen=2\r\nlast=big.dpf\r\n");
  }

  QLabel* Progress() { return frame()->m_paneOpenProgress; }

  void ExpectDone() {
    EXPECT_EQ(frame()->OpenPages().size(), kPages);
    EXPECT_EQ(frame()->OpenPages().last()->m_strPageName, QStringLiteral("p%1").arg(kPages));
    EXPECT_TRUE(Progress()->isHidden());
    EXPECT_EQ(Progress()->accessibleName(), QStringLiteral("页面打开进度"));
    EXPECT_EQ(frame()->m_paneMessage->text(), QStringLiteral("就绪"));
  }
};

TEST_F(OpenProgressTest, OpenAllAtStartCountsWhileTheWindowAnswers) {
  StartFrame({}, true);
  ASSERT_NE(Progress(), nullptr);
  ASSERT_TRUE(frame()->IsOpeningAll());
  EXPECT_EQ(DoneOf(Progress()->text()), 0);
  EXPECT_EQ(Progress()->parentWidget(), frame()->statusBar());

  // Seen from the event loop, between slices: part of the pages open, the
  // count shown says as many, and the screen reader hears the same.
  int seen = -1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const int done = DoneOf(Progress()->text());
        if (Progress()->isVisible() && done > 0 && done < kPages &&
            done == static_cast<int>(frame()->OpenPages().size()))
          seen = done;
        return seen > 0 || !frame()->IsOpeningAll();
      },
      60000));
  ASSERT_GT(seen, 0) << "no count between 0 and " << kPages << " was shown";
  EXPECT_EQ(Progress()->accessibleName(), Progress()->text());

  ASSERT_TRUE(WaitUntil([&] { return !frame()->IsOpeningAll(); }, 120000));
  ExpectDone();
  EXPECT_TRUE(frame()->statusBar()->currentMessage().isEmpty());
  EXPECT_FALSE(frame()->m_paneMessage->isHidden());
}

// A command over all pages given while the start-up is still opening them
// reaches every listed page, not only those opened so far.
TEST_F(OpenProgressTest, ACommandOverAllPagesDuringTheStartUpOpeningFindsEveryPageOpen) {
  StartFrame({}, true);
  ASSERT_TRUE(frame()->IsOpeningAll());
  ASSERT_LT(frame()->OpenPages().size(), kPages);
  frame()->OnClearAll();
  EXPECT_FALSE(frame()->IsOpeningAll());
  ExpectDone();
}

TEST_F(OpenProgressTest, OpenAllPaintsItsCountAndKeepsTheLastMessage) {
  StartFrame();
  ASSERT_TRUE(WaitUntil([&] { return frame()->windowHandle() && frame()->windowHandle()->isExposed(); }));
  ASSERT_EQ(pane()->GetCount(), kPages);
  PaintRecorder painted(Progress());
  frame()->ShowStatusMessage(QStringLiteral("上一条消息"));
  // The pages open faster than the default interval here: paint each one.
  frame()->Pages().SetOpenAllPaintInterval(0);

  frame()->OnOpenAll();
  // Synchronous: every page is open on return, the count was painted as it
  // went, from the first page to one before the last.
  ExpectDone();
  ASSERT_FALSE(painted.m_texts.isEmpty());
  EXPECT_EQ(DoneOf(painted.m_texts.first()), 0) << painted.m_texts.first().toStdString();
  int lastDone = -1;
  bool between = false;
  for (const QString& t : painted.m_texts) {
    const int done = DoneOf(t);
    ASSERT_GE(done, lastDone) << t.toStdString();
    lastDone = done;
    between = between || (done > 0 && done < kPages);
  }
  EXPECT_TRUE(between) << painted.m_texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(frame()->statusBar()->currentMessage(), QStringLiteral("上一条消息"));

  // Once more on open pages: only activation, counted the same way.
  painted.m_texts.clear();
  frame()->OnOpenAll();
  ExpectDone();
  EXPECT_FALSE(painted.m_texts.isEmpty());
}

}  // namespace
