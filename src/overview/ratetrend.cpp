#include "overview/ratetrend.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>

#include "overview/model/overviewmodel.h"

void CRateTrendDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  // Background, selection and focus as for any cell; the cell has no text.
  QStyledItemDelegate::paint(painter, option, index);

  const QVariant data = index.data(Qt::UserRole);
  if (!data.canConvert<OverviewRowRates>()) return;
  const OverviewRowRates rates = data.value<OverviewRowRates>();
  const RateHistory& h = rates.recvHistory;
  if (h.Size() == 0) return;

  const QRectF area = QRectF(option.rect).adjusted(3, 3, -3, -3);
  if (area.width() < 2 || area.height() < 2) return;
  // A flat line at the bottom for a page that received nothing.
  const double top = std::max(h.Max(), 1.0);
  const double step = area.width() / static_cast<double>(RateHistory::kCapacity - 1);
  QPolygonF line;
  line.reserve(static_cast<qsizetype>(h.Size()));
  // The newest sample at the right edge; a young row's line starts mid-cell.
  const double x0 = area.right() - step * static_cast<double>(h.Size() - 1);
  for (std::size_t i = 0; i < h.Size(); ++i)
    line << QPointF(x0 + step * static_cast<double>(i), area.bottom() - area.height() * h.At(i) / top);

  const bool selected = option.state & QStyle::State_Selected;
  const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  // A cosmetic one-pixel pen: smoothed, it costs a tenth of a wider stroke.
  QPen pen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Highlight), 1);
  pen.setCosmetic(true);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(pen);
  if (line.size() == 1)
    painter->drawPoint(line.front());
  else
    painter->drawPolyline(line);
  painter->restore();
}
