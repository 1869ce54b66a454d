// Every control of a page and every overview column shows, unclipped, in the
// first window's size (offscreen, by geometry): pages of the three modes,
// with and without the send list, and an overview with more rows than fit.
#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

#include "overview/outputwnd.h"
#include "project/app_fixture.h"

namespace {

class DefaultLayoutTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // A TcpServer serving several clients (its send-to strip and client
    // row), a TcpClient, a UDP page; all on loopback, none connects.
    WriteProject("layout.dpf",
                 "[dpj]\r\nname=Layout\r\ncount=3\r\nwnd1=server\r\nwnd2=client\r\nwnd3=udp\r\n"
                 "[server]\r\nworktype=0\r\nlport=0\r\nrip=127.0.0.1\r\nmaxclients=8\r\n"
                 "[client]\r\nworktype=1\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\n"
                 "[udp]\r\nworktype=2\r\nlport=0\r\nrip=127.0.0.1\r\nrport=9\r\n");
    StartFrame();
    m_openFileAnswer = QString::fromStdString(ProjFile("layout.dpf"));
    frame()->OnOpenProject();
    frame()->OnOpenAll();
    frame()->resize(CMainFrame::kDefaultSize);
    PumpEvents(50);
  }

  // The part of the window a widget shows in, in the window's coordinates.
  QRect InWindow(const QWidget* w) const { return {w->mapTo(m_frame.get(), QPoint()), w->size()}; }

  void ExpectPageFits(CZarnView* view, const char* state) {
    auto* scroll = qobject_cast<QScrollArea*>(view->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll) << state;
    const QRect visible = InWindow(scroll->viewport()).intersected(m_frame->rect());
    EXPECT_LE(view->height(), scroll->viewport()->height()) << state << ": the page scrolls";
    EXPECT_LE(view->width(), scroll->viewport()->width()) << state << ": the page scrolls";
    int checked = 0;
    for (QWidget* c : view->findChildren<QWidget*>()) {
      if (!c->property("ctrlId").isValid() || !c->isVisibleTo(view)) continue;
      ++checked;
      const std::string what = std::string(state) + " " + view->PageName().toStdString() + " control " +
                               std::to_string(c->property("ctrlId").toInt());
      EXPECT_TRUE(visible.contains(InWindow(c))) << what;
      // Its caption whole.
      if (qobject_cast<QCheckBox*>(c) || qobject_cast<QLabel*>(c)) {
        EXPECT_GE(c->width(), c->sizeHint().width()) << what;
      }
      if (auto* b = qobject_cast<QPushButton*>(c)) {
        EXPECT_GE(c->width(), b->fontMetrics().horizontalAdvance(b->text()) + 4) << what;
      }
    }
    EXPECT_GT(checked, 25) << state;
  }
};

TEST_F(DefaultLayoutTest, TheDefaultWindowFitsA1366x768Screen) {
  // A desktop panel of 40 pixels and a usual title bar and border.
  const QSize room = QSize(1366, 768 - 40) - QSize(4 + 4, 30 + 4);
  EXPECT_LE(CMainFrame::kDefaultSize.width(), room.width());
  EXPECT_LE(CMainFrame::kDefaultSize.height(), room.height());
}

TEST_F(DefaultLayoutTest, EveryPageControlShowsUnclipped) {
  for (int id = 1; id <= 3; ++id) {
    frame()->OnOpenPage(id, 0);
    PumpEvents(20);
    CZarnView* view = frame()->GetActiveView();
    ASSERT_TRUE(view);
    ExpectPageFits(view, "plain");
    auto* toggle = qobject_cast<QAbstractButton*>(view->GetDlgItem(IDC_SENDLIST));
    ASSERT_TRUE(toggle);
    toggle->click();
    PumpEvents(20);
    ASSERT_TRUE(view->SendListShown());
    ExpectPageFits(view, "send list");
  }
}

TEST_F(DefaultLayoutTest, EveryOverviewColumnShows) {
  COutputWnd* overview = frame()->m_paneOverview;
  // More rows than the pane shows, so its scroll bar takes its width too,
  // with wide values.
  for (int i = 0; i < 12; ++i)
    overview->Model()->AddPageRow(100 + i, QStringLiteral("温度采集%1").arg(i), 65535, 0xC0A864C8, 65535,
                         QStringLiteral("等待连接"), 4294967295ULL, 4294967295ULL);
  overview->Model()->SetRowLogging(100, true);
  overview->Model()->UpdateRates(overview->Model()->RateClockMs() + 1000);
  PumpEvents(50);
  QTableView* list = overview->m_wndList;
  const QRect visible = InWindow(list->viewport()).intersected(m_frame->rect());
  const QHeaderView* header = list->horizontalHeader();
  ASSERT_EQ(list->model()->columnCount(), COutputWnd::kColumnCount);
  for (int c = 0; c < list->model()->columnCount(); ++c) {
    const QString name = list->model()->headerData(c, Qt::Horizontal).toString();
    const int x = header->sectionViewportPosition(c);
    EXPECT_GE(x, 0) << name.toStdString();
    EXPECT_LE(x + header->sectionSize(c), visible.width()) << name.toStdString() << " off-screen";
    EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << name.toStdString() << " caption cut";
    for (int r = 0; r < list->model()->rowCount(); ++r)
      EXPECT_GT(header->sectionSize(c), list->fontMetrics().horizontalAdvance(overview->Model()->CellText(r, c)))
          << name.toStdString() << " row " << r;
  }
}

}  // namespace
