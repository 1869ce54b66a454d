#include "overview/model/overviewmodel.h"

#include <utility>

#include "platform/displaytext.h"

namespace {

constexpr int kColumns = COverviewModel::kColumnCount;

const char* const kHeaders[kColumns] = {"序号",       "连接名称", "本地端口", "远端IP",   "远端端口", "接收字节数",
                                        "发送字节数", "连接状态", "接收速率", "发送速率", "接收趋势", "记录"};
const char* const kUsualTexts[kColumns] = {"9999",       "",         "65535",      "255.255.255.255",
                                           "65535",      "99999999", "99999999",   "连接失败",
                                           "999.9 KB/s", "999.9 KB/s", "",         "记录中"};

QString FormatAddress(std::uint32_t addr) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(addr >> 24)
      .arg((addr >> 16) & 0xFF)
      .arg((addr >> 8) & 0xFF)
      .arg(addr & 0xFF);
}

QString RateText(double bytesPerSecond) { return QString::fromStdString(FormatRate(bytesPerSecond)); }

}  // namespace

COverviewModel::COverviewModel(QObject* parent) : QAbstractTableModel(parent) {
  for (int c = 0; c < kColumns; ++c) m_fitUnits[static_cast<std::size_t>(c)] = TextUnits(UsualText(c));
  m_rateClock.start();
  m_rateTimer.setInterval(kRateIntervalMs);
  connect(&m_rateTimer, &QTimer::timeout, this, [this] { UpdateRates(m_rateClock.elapsed()); });
}

QString COverviewModel::UsualText(int column) {
  return column >= 0 && column < kColumns ? QString::fromUtf8(kUsualTexts[column]) : QString();
}

int COverviewModel::TextUnits(const QString& text) {
  int units = 0;
  for (QChar ch : text) units += ch.unicode() < 0x1100 ? 1 : 2;
  return units;
}

int COverviewModel::FindPageRow(int id) const {
  const auto it = m_rowOfId.constFind(id);
  if (it == m_rowOfId.constEnd()) return -1;
  // The index follows every row this model adds or deletes; a row whose id
  // was rewritten no longer answers for the old one.
  return m_rows[static_cast<std::size_t>(*it)].id == id ? *it : -1;
}

void COverviewModel::AddPageRow(int id, const QString& name, std::uint16_t localPort, std::uint32_t remoteIp,
                                std::uint16_t remotePort, const QString& state, std::uint64_t recv,
                                std::uint64_t sent) {
  int row = FindPageRow(id);
  const bool adding = row < 0;
  if (adding) {
    // A new row is filled before the view hears of it: one insertion, no
    // change per cell.
    row = RowCount();
    beginInsertRows({}, row, row);
    m_bFilling = true;
    Row r;
    r.id = id;
    m_rows.push_back(std::move(r));
    m_rowOfId.insert(id, row);
    Cell(row, kIdColumn, QString::number(id));
  }
  Cell(row, kNameColumn, DisplayText(name));
  Cell(row, kLocalPortColumn, QString::number(localPort));
  SetRowRemote(id, remotePort, remoteIp);
  Count(row, kRecvCountColumn, recv);
  Count(row, kSendCountColumn, sent);
  Cell(row, kStateColumn, state);

  // The rates start from the counts given now: a rewritten row starts over.
  Row& r = m_rows[static_cast<std::size_t>(row)];
  r.rates = OverviewRowRates{};
  r.rates.recvAtSample = recv;
  r.rates.sentAtSample = sent;
  r.rates.sampledAtMs = m_rateClock.elapsed();
  r.trendAccessible = QStringLiteral("最近60秒接收速率");
  Cell(row, kRecvRateColumn, RateText(0));
  Cell(row, kSendRateColumn, RateText(0));
  Changed(row, kRecvTrendColumn);
  if (adding) {
    m_bFilling = false;
    endInsertRows();
    for (const auto& [column, text] : std::exchange(m_widenedWhileFilling, {})) emit ColumnWidened(column, text);
  }
  SyncRateTimer();
}

void COverviewModel::DeleteRow(int row) {
  if (row >= 0 && row < RowCount()) {
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    for (auto it = m_rowOfId.begin(); it != m_rowOfId.end();) {
      if (*it == row) {
        it = m_rowOfId.erase(it);
        continue;
      }
      if (*it > row) --*it;
      ++it;
    }
    endRemoveRows();
  }
  SyncRateTimer();
}

void COverviewModel::SetRowLocalPort(int id, std::uint16_t port) {
  const int row = FindPageRow(id);
  if (row >= 0) Cell(row, kLocalPortColumn, QString::number(port));
}

void COverviewModel::SetRowRemote(int id, std::uint16_t port, std::uint32_t addr) {
  const int row = FindPageRow(id);
  if (row < 0) return;
  Cell(row, kRemoteIpColumn, addr == 0 ? QStringLiteral("----") : FormatAddress(addr));
  Cell(row, kRemotePortColumn, addr == 0 ? QStringLiteral("--") : QString::number(port));
}

void COverviewModel::SetRowRemoteText(int id, const QString& address, const QString& port) {
  const int row = FindPageRow(id);
  if (row < 0) return;
  Cell(row, kRemoteIpColumn, address);
  Cell(row, kRemotePortColumn, port);
}

void COverviewModel::SetRowState(int id, const QString& text) {
  const int row = FindPageRow(id);
  if (row >= 0) Cell(row, kStateColumn, text);
}

void COverviewModel::SetRowRecvCount(int id, std::uint64_t count) {
  const int row = FindPageRow(id);
  if (row >= 0) Count(row, kRecvCountColumn, count);
}

void COverviewModel::SetRowSendCount(int id, std::uint64_t count) {
  const int row = FindPageRow(id);
  if (row >= 0) Count(row, kSendCountColumn, count);
}

void COverviewModel::SetRowLogging(int id, bool on) {
  const int row = FindPageRow(id);
  if (row >= 0) Cell(row, kLogColumn, on ? QStringLiteral("记录中") : QString());
}

QString COverviewModel::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= kColumns) return {};
  return m_rows[static_cast<std::size_t>(row)].text[static_cast<std::size_t>(column)];
}

OverviewRowRates COverviewModel::RowRates(int row) const {
  return row >= 0 && row < RowCount() ? m_rows[static_cast<std::size_t>(row)].rates : OverviewRowRates{};
}

void COverviewModel::UpdateRates(qint64 nowMs) {
  for (int row = 0; row < RowCount(); ++row) {
    Row& r = m_rows[static_cast<std::size_t>(row)];
    OverviewRowRates& rates = r.rates;
    if (nowMs <= rates.sampledAtMs) continue;
    const qint64 elapsed = nowMs - rates.sampledAtMs;
    rates.recvRate = RateBetween(rates.recvAtSample, r.recv, elapsed);
    rates.sendRate = RateBetween(rates.sentAtSample, r.sent, elapsed);
    rates.recvAtSample = r.recv;
    rates.sentAtSample = r.sent;
    rates.sampledAtMs = nowMs;
    rates.recvHistory.Push(rates.recvRate);
    r.trendAccessible = QStringLiteral("最近60秒接收速率，最高 %1").arg(RateText(rates.recvHistory.Max()));
    Cell(row, kRecvRateColumn, RateText(rates.recvRate));
    Cell(row, kSendRateColumn, RateText(rates.sendRate));
    Changed(row, kRecvTrendColumn);
  }
}

void COverviewModel::SetSampling(bool on) {
  if (on && !m_bSampling) {
    // The first rate after a pause covers one interval, not the whole pause.
    const qint64 now = m_rateClock.elapsed();
    for (Row& r : m_rows) {
      r.rates.recvAtSample = r.recv;
      r.rates.sentAtSample = r.sent;
      r.rates.sampledAtMs = now;
    }
  }
  m_bSampling = on;
  SyncRateTimer();
}

void COverviewModel::SyncRateTimer() {
  const bool run = m_bSampling && !m_rows.empty();
  if (run && !m_rateTimer.isActive()) {
    m_rateTimer.start();
  } else if (!run) {
    m_rateTimer.stop();
  }
}

void COverviewModel::Cell(int row, int column, const QString& text) {
  QString& cell = m_rows[static_cast<std::size_t>(row)].text[static_cast<std::size_t>(column)];
  if (cell != text) {
    cell = text;
    Changed(row, column);
  }
  int& widest = m_fitUnits[static_cast<std::size_t>(column)];
  const int units = TextUnits(text);
  if (units <= widest) return;
  widest = units;
  if (m_bFilling)
    m_widenedWhileFilling.emplace_back(column, text);
  else
    emit ColumnWidened(column, text);
}

void COverviewModel::Count(int row, int column, std::uint64_t count) {
  Row& r = m_rows[static_cast<std::size_t>(row)];
  (column == kRecvCountColumn ? r.recv : r.sent) = count;
  Cell(row, column, QString::number(count));
}

void COverviewModel::Changed(int row, int column) {
  if (m_bFilling) return;
  const QModelIndex at = index(row, column);
  emit dataChanged(at, at);
}

int COverviewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int COverviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant COverviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= RowCount() || index.column() >= kColumns) return {};
  const Row& r = m_rows[static_cast<std::size_t>(index.row())];
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return r.text[static_cast<std::size_t>(c)];
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    case Qt::UserRole:
      if (c == kIdColumn) return r.id;
      if (c == kRecvCountColumn) return QVariant::fromValue<qulonglong>(r.recv);
      if (c == kSendCountColumn) return QVariant::fromValue<qulonglong>(r.sent);
      if (c == kRecvTrendColumn) return QVariant::fromValue(r.rates);
      return {};
    case Qt::AccessibleTextRole:
      return c == kRecvTrendColumn ? QVariant(r.trendAccessible) : QVariant();
    default:
      return {};
  }
}

QVariant COverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section < 0) return {};
  if (orientation == Qt::Horizontal) {
    if (section < kColumns && (role == Qt::DisplayRole || role == Qt::EditRole)) return QString::fromUtf8(kHeaders[section]);
    return {};
  }
  // Rows are numbered from 1, as assistive technology reads a row's header
  // (the view hides it).
  if (section >= RowCount()) return {};
  if (role == Qt::DisplayRole) return section + 1;
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags COverviewModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

bool COverviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= RowCount() || index.column() >= kColumns) return false;
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    Cell(index.row(), index.column(), value.toString());
    return true;
  }
  if (role == Qt::UserRole && index.column() == kIdColumn) {
    m_rows[static_cast<std::size_t>(index.row())].id = value.toInt();
    Changed(index.row(), kIdColumn);
    return true;
  }
  return false;
}
