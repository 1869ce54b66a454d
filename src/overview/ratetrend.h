#pragma once
// Paints a row's last 60 receive-rate samples as a small line in its cell,
// scaled to the row's own peak so a quiet page and a busy one both show
// their shape. Reads OverviewRowRates from the cell's Qt::UserRole.

#include <QStyledItemDelegate>

class CRateTrendDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
