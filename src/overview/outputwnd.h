#pragma once
// The connection overview pane: the view of a COverviewModel (one row per
// open page), in a tab "汇总" that may be detached. Only displays: the rows,
// their rates and the rate timer live in the model.

#include <QDockWidget>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "overview/model/overviewmodel.h"

class QTabWidget;
class QTableView;

class COutputWnd : public QDockWidget {
  Q_OBJECT
 public:
  // Shows `model`, or a model of its own when null (then owned by the pane).
  explicit COutputWnd(QWidget* parent = nullptr, COverviewModel* model = nullptr);

  COverviewModel* Model() const { return m_pModel; }

  // The "汇总" tab may be detached: dragged off the tab strip (or double
  // clicked) it becomes a floating window of its own, which gives the list
  // back to the tab when it is closed. The rows stay current either way.
  void DetachTab(const QPoint& globalPos);
  void AttachTab();
  QWidget* DetachedWindow() const { return m_pDetached; }

  enum : int {
    kRecvCountColumn = COverviewModel::kRecvCountColumn,
    kSendCountColumn = COverviewModel::kSendCountColumn,
    kRecvRateColumn = COverviewModel::kRecvRateColumn,
    kSendRateColumn = COverviewModel::kSendRateColumn,
    kRecvTrendColumn = COverviewModel::kRecvTrendColumn,
    kLogColumn = COverviewModel::kLogColumn,
    kColumnCount = COverviewModel::kColumnCount,
  };

  // Shown by default. Off hides the three columns and stops the sampling.
  void SetRatesShown(bool on);
  bool RatesShown() const { return m_bRatesShown; }

  QTabWidget* m_wndTabs = nullptr;  // one tab, "汇总", strip at the bottom
  QTableView* m_wndList = nullptr;  // centred columns

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  int TextWidth(const QString& text) const;  // a cell's width for it
  // Widens a column when a text the model found wider needs it.
  void FitColumn(int column, const QString& text);
  void ReturnList();

  COverviewModel* m_pModel = nullptr;
  QPointer<QWidget> m_pDetached;
  QPoint m_pressPos;  // where a press on the tab began; null when none
  bool m_bRatesShown = true;
};
