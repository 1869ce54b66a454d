#pragma once
// The connection overview pane: one row per open page, keyed by page id.
// Only displays; it holds no state beyond the rows.

#include <QDockWidget>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <cstdint>

class QTabWidget;
class QTableWidget;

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
  void SetRowState(int id, const QString& text);
  void SetRowRecvCount(int id, std::uint64_t count);
  void SetRowSendCount(int id, std::uint64_t count);

  int RowCount() const;
  QString CellText(int row, int column) const;

  // The "汇总" tab may be detached: dragged off the tab strip (or double
  // clicked) it becomes a floating window of its own, which gives the list
  // back to the tab when it is closed. The rows stay current either way.
  void DetachTab(const QPoint& globalPos);
  void AttachTab();
  QWidget* DetachedWindow() const { return m_pDetached; }

  QTabWidget* m_wndTabs = nullptr;    // one tab, "汇总", strip at the bottom
  QTableWidget* m_wndList = nullptr;  // eight centred columns

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ReturnList();
  QPointer<QWidget> m_pDetached;
  QPoint m_pressPos;  // where a press on the tab began; null when none
};
