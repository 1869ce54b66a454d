#pragma once
// The connection overview as a table: one row per open page, keyed by page
// id, twelve columns. Qt Core only; COutputWnd is its view.
//
// After the first eight columns come the receive and send rates and a
// line of the last 60 seconds' receive rate. They are derived once a second,
// by one timer for the whole table, from the counts the pages write into
// their rows; no work is done per received block beyond storing the count.
//
// Roles: DisplayRole (and EditRole) is a cell's text; TextAlignmentRole is
// centred; UserRole holds the page id in column 0, the number in the count
// columns and OverviewRowRates in the trend column, whose
// AccessibleTextRole says what the line shows. Cells are selectable, never
// editable by the user.

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/rate/rate.h"

// What a row remembers between two rate updates.
struct OverviewRowRates {
  std::uint64_t recvAtSample = 0;  // the counts at the last sample
  std::uint64_t sentAtSample = 0;
  qint64 sampledAtMs = 0;          // on the model's rate clock
  double recvRate = 0;             // bytes per second
  double sendRate = 0;
  RateHistory recvHistory;         // one sample per update
};
Q_DECLARE_METATYPE(OverviewRowRates)

class COverviewModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum : int {
    kIdColumn = 0,
    kNameColumn = 1,
    kLocalPortColumn = 2,
    kRemoteIpColumn = 3,
    kRemotePortColumn = 4,
    kRecvCountColumn = 5,
    kSendCountColumn = 6,
    kStateColumn = 7,
    kRecvRateColumn = 8,   // "接收速率"
    kSendRateColumn = 9,   // "发送速率"
    kRecvTrendColumn = 10, // the line of the last 60 samples
    kLogColumn = 11,       // "记录": "记录中" while the page logs to a file
    kColumnCount = 12,
  };
  static constexpr int kRateIntervalMs = 1000;

  explicit COverviewModel(QObject* parent = nullptr);

  // Appends a row for an id without one (column 0 = id, written only then),
  // then writes columns 1 to 7 (the name as DisplayText shows it); the rates
  // start over from the counts given.
  void AddPageRow(int id, const QString& name, std::uint16_t localPort, std::uint32_t remoteIp,
                  std::uint16_t remotePort, const QString& state, std::uint64_t recv, std::uint64_t sent);
  int FindPageRow(int id) const;  // first row with the id, or -1
  void DeleteRow(int row);        // out of range: nothing
  // Each finds the first row with the id; no row, no change.
  void SetRowLocalPort(int id, std::uint16_t port);
  void SetRowRemote(int id, std::uint16_t port, std::uint32_t addr);  // "----"/"--" for addr 0
  // The remote columns as texts (a server's "3 个客户端").
  void SetRowRemoteText(int id, const QString& address, const QString& port);
  void SetRowState(int id, const QString& text);
  void SetRowRecvCount(int id, std::uint64_t count);
  void SetRowSendCount(int id, std::uint64_t count);
  void SetRowLogging(int id, bool on);

  int RowCount() const { return static_cast<int>(m_rows.size()); }
  QString CellText(int row, int column) const;  // "" out of range

  // The rate state of a row (default for a row out of range).
  OverviewRowRates RowRates(int row) const;
  // Samples every row's counts at nowMs of RateClockMs(): the timer's work,
  // callable directly with chosen times. A row sampled at or after nowMs is
  // left alone.
  void UpdateRates(qint64 nowMs);
  qint64 RateClockMs() const { return m_rateClock.elapsed(); }
  // On by default. Off stops the timer; on again starts every row's next
  // rate from now, so a pause is not counted as one interval.
  void SetSampling(bool on);
  bool Sampling() const { return m_bSampling; }
  bool RateTimerActive() const { return m_rateTimer.isActive(); }
  int RateTimerInterval() const { return m_rateTimer.interval(); }

  // What a column is first sized for: a usual value of it ("" for none).
  static QString UsualText(int column);
  // A cheap measure of a text's width: CJK and other wide characters count
  // two.
  static int TextUnits(const QString& text);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // For tests and later feeders: EditRole/DisplayRole sets a cell's text,
  // UserRole of column 0 the row's id. The user still edits nothing
  // (flags()).
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  // A column got a text wider (in TextUnits) than any before it; the view
  // widens the column when the text needs it. Not emitted per update.
  void ColumnWidened(int column, const QString& text);

 private:
  struct Row {
    int id = 0;
    std::array<QString, kColumnCount> text;
    std::uint64_t recv = 0;
    std::uint64_t sent = 0;
    OverviewRowRates rates;
    QString trendAccessible;
  };
  void Cell(int row, int column, const QString& text);
  void Count(int row, int column, std::uint64_t count);
  void Changed(int row, int column);
  void SyncRateTimer();

  std::vector<Row> m_rows;
  // The row of each page id: every page writes into its row many times, and
  // a walk over all rows for each write grew with the square of the pages.
  QHash<int, int> m_rowOfId;
  std::array<int, kColumnCount> m_fitUnits{};  // widest text so far, in TextUnits
  QElapsedTimer m_rateClock;
  QTimer m_rateTimer;  // runs while there are rows and sampling is on
  bool m_bSampling = true;
  // While a new row is filled (between beginInsertRows and endInsertRows)
  // nothing is reported per cell; widened columns are reported after.
  bool m_bFilling = false;
  std::vector<std::pair<int, QString>> m_widenedWhileFilling;
};
