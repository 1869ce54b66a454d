#pragma once
// The connection overview pane: one row per open page, keyed by page id.
// Only displays; it holds no state beyond the rows.
//
// After the first eight columns come the receive and send rates and a
// line of the last 60 seconds' receive rate. They are derived once a second,
// by one timer for the whole pane, from the counts the pages already write
// into their rows (each count cell keeps its number in Qt::UserRole); no
// work is done per received block.

#include <QDockWidget>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QElapsedTimer>
#include <QMetaType>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>

#include "core/rate/rate.h"

class QTabWidget;
class QTableWidget;

// What a row remembers between two rate updates; kept in the row itself.
struct OverviewRowRates {
  std::uint64_t recvAtSample = 0;  // the counts at the last sample
  std::uint64_t sentAtSample = 0;
  qint64 sampledAtMs = 0;          // on the pane's rate clock
  double recvRate = 0;             // bytes per second
  double sendRate = 0;
  RateHistory recvHistory;         // one sample per update
};
Q_DECLARE_METATYPE(OverviewRowRates)

class COutputWnd : public QDockWidget {
  Q_OBJECT
 public:
  explicit COutputWnd(QWidget* parent = nullptr);

  // Appends a row for an id without one (column 0 = id, written only then),
  // then writes columns 1 to 7 (the name as DisplayText shows it).
  void AddPageRow(int id, const QString& name, std::uint16_t localPort, std::uint32_t remoteIp,
                  std::uint16_t remotePort, const QString& state, std::uint64_t recv, std::uint64_t sent);
  int FindPageRow(int id) const;  // first row with the id, or -1
  void DeleteRow(int row);
  // Each finds the first row with the id; no row, no change.
  void SetRowLocalPort(int id, std::uint16_t port);
  void SetRowRemote(int id, std::uint16_t port, std::uint32_t addr);  // "----"/"--" for addr 0
  // The remote columns as texts (a server's "3 个客户端").
  void SetRowRemoteText(int id, const QString& address, const QString& port);
  void SetRowState(int id, const QString& text);
  void SetRowRecvCount(int id, std::uint64_t count);
  void SetRowSendCount(int id, std::uint64_t count);
  void SetRowLogging(int id, bool on);

  int RowCount() const;
  QString CellText(int row, int column) const;

  // The "汇总" tab may be detached: dragged off the tab strip (or double
  // clicked) it becomes a floating window of its own, which gives the list
  // back to the tab when it is closed. The rows stay current either way.
  void DetachTab(const QPoint& globalPos);
  void AttachTab();
  QWidget* DetachedWindow() const { return m_pDetached; }

  enum : int {
    kRecvCountColumn = 5,
    kSendCountColumn = 6,
    kRecvRateColumn = 8,   // "接收速率"
    kSendRateColumn = 9,   // "发送速率"
    kRecvTrendColumn = 10, // the line of the last 60 samples
    kLogColumn = 11,       // "记录": "记录中" while the page logs to a file
    kColumnCount = 12,
  };
  static constexpr int kRateIntervalMs = 1000;

  // The rate state of a row (default for a row out of range).
  OverviewRowRates RowRates(int row) const;
  // Samples every row's counts at nowMs of RateClockMs(): the timer's work,
  // callable directly with chosen times. A row sampled at or after nowMs is
  // left alone.
  void UpdateRates(qint64 nowMs);
  qint64 RateClockMs() const { return m_rateClock.elapsed(); }
  // Shown by default. Off hides the three columns and stops the timer.
  void SetRatesShown(bool on);
  bool RatesShown() const { return m_bRatesShown; }

  QTabWidget* m_wndTabs = nullptr;    // one tab, "汇总", strip at the bottom
  QTableWidget* m_wndList = nullptr;  // centred columns
  QTimer m_rateTimer;                 // runs while there are rows and rates are shown

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SyncRateTimer();
  // Writes a cell and widens its column when the text needs it.
  void Cell(int row, int column, const QString& text);
  void Count(int row, int column, std::uint64_t count);  // also the number, in Qt::UserRole
  int TextWidth(const QString& text) const;               // a cell's width for it
  void FitColumn(int column, const QString& text);
  std::array<int, kColumnCount> m_fitUnits{};             // widest text so far, in TextUnits

  QElapsedTimer m_rateClock;
  // The row of each page id: every page writes into its row many times, and
  // a walk over all rows for each write grew with the square of the pages.
  QHash<int, int> m_rowOfId;
  void ReturnList();
  QPointer<QWidget> m_pDetached;
  QPoint m_pressPos;  // where a press on the tab began; null when none
  bool m_bRatesShown = true;
};
