/*
 * Builds the program's icons from drawing functions instead of image files. CommandIcon, AppIcon
 * and the pane functions wrap a lambda with Painted, which hands it to an engine owned by the
 * returned QIcon. Nothing is drawn at that point: the lambda runs whenever Qt asks the engine for
 * a pixmap, at the size wanted then. The helpers for folder, page, badge and the rest share one
 * painter and leave their pen and brush set, so the order of calls decides both what covers what
 * and which pen later shapes get.
 */
#include "shell/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

#include "shell/resource.h"

namespace {

// Every drawing works in a 48 x 48 box; the engine scales it.
using Drawing = std::function<void(QPainter&)>;

class CPaintedIconEngine : public QIconEngine {
 public:
  explicit CPaintedIconEngine(Drawing d) : m_draw(std::move(d)) {}
  // Renders in device pixels and then maps the result back onto the logical rect, which keeps it
  // sharp: a 24 x 24 rect at ratio 2 gives a 48 x 48 pixmap, so the drawing runs at scale 1.
  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    QPixmap pm = pixmap(rect.size() * dpr, mode, state);
    pm.setDevicePixelRatio(dpr);
    p->drawPixmap(rect, pm);
  }
  // Runs the drawing afresh on each call, with no cache here. Only the Disabled mode changes the
  // result; the other modes and the on/off state look the same.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixels are read and changed directly below.
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(size.width() / 48.0, size.height() / 48.0);
      m_draw(p);
    }
    // Greys the image and halves its opacity. The pixels are premultiplied, so grey and alpha must
    // be halved together to keep colour within alpha: opaque white (255, alpha 255) becomes 127
    // with alpha 127, which is white at half strength.
    if (mode == QIcon::Disabled) {
      for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
          const int a = qAlpha(line[x]) / 2;
          const int g = qGray(line[x]) / 2;
          line[x] = qRgba(g, g, g, a);
        }
      }
    }
    return QPixmap::fromImage(img);
  }
  // The copy holds its own Drawing, so whatever a lambda captures must stay valid after copying;
  // capture by value.
  QIconEngine* clone() const override { return new CPaintedIconEngine(m_draw); }
  QString key() const override { return QStringLiteral("zarn-painted"); }

 private:
  Drawing m_draw;
};

QIcon Painted(Drawing d) { return QIcon(new CPaintedIconEngine(std::move(d))); }

const QColor kOutline(0x2B, 0x3A, 0x4F);
const QColor kGreen(0x2E, 0xA0, 0x43);
const QColor kRed(0xD6, 0x3B, 0x2F);
const QColor kBlue(0x2F, 0x6F, 0xD6);
const QColor kAmber(0xF2, 0xB5, 0x3A);

// The body starts at y 13 and so covers the lower part of the tab, which reaches 17. Open, the
// front is a slanted flap; closed, it is a plain panel.
void Folder(QPainter& p, bool open) {
  p.setPen(QPen(QColor(0x9A, 0x6B, 0x12), 1.5));
  p.setBrush(QColor(0xE8, 0xA8, 0x2E));
  p.drawRoundedRect(QRectF(4, 9, 16, 8), 2, 2);  // the tab
  p.drawRoundedRect(QRectF(4, 13, 36, 26), 3, 3);
  if (open) {
    QPainterPath flap;
    flap.moveTo(10, 21);
    flap.lineTo(45, 21);
    flap.lineTo(38, 39);
    flap.lineTo(4, 39);
    flap.closeSubpath();
    p.setBrush(QColor(0xF7, 0xCD, 0x5E));
    p.drawPath(flap);
  } else {
    p.setBrush(QColor(0xF7, 0xCD, 0x5E));
    p.drawRoundedRect(QRectF(4, 18, 36, 21), 3, 3);
  }
}

// A debug page: a small window with a title bar and two text lines.
void Page(QPainter& p, QRectF r, const QColor& bar = kBlue) {
  p.setPen(QPen(kOutline, 1.5));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, 2.5, 2.5);
  p.setBrush(bar);
  p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), 7), 2.5, 2.5);
  p.setPen(QPen(QColor(0x9A, 0xA7, 0xB8), 2, Qt::SolidLine, Qt::RoundCap));
  // At most three lines, fewer on a low page: a height of 32 puts them 13, 19 and 25 below the
  // top, all within the limit of 29, while a height of 24 stops after two because 25 exceeds 21.
  // The middle line is 6 shorter.
  for (int i = 0; i < 3; ++i) {
    const qreal y = r.top() + 13 + i * 6;
    if (y > r.bottom() - 3) break;
    p.drawLine(QPointF(r.left() + 5, y), QPointF(r.right() - 5 - (i == 1 ? 6 : 0), y));
  }
}

// Sits at a fixed place, the lower right corner, reaching 47 with its white rim, so it must be
// drawn after the picture it marks.
void Badge(QPainter& p, const QColor& c, bool plus) {
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(c);
  p.drawEllipse(QPointF(36, 36), 10, 10);
  p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
  if (plus) {
    p.drawLine(QPointF(36, 30), QPointF(36, 42));
    p.drawLine(QPointF(30, 36), QPointF(42, 36));
  } else {
    p.drawLine(QPointF(31.5, 31.5), QPointF(40.5, 40.5));
    p.drawLine(QPointF(40.5, 31.5), QPointF(31.5, 40.5));
  }
}

void Disc(QPainter& p, const QColor& c) {
  // The gradient's centre lies up and left of the disc's own, which makes it look lit from there.
  QRadialGradient g(QPointF(20, 16), 30);
  g.setColorAt(0, c.lighter(140));
  g.setColorAt(1, c);
  p.setPen(QPen(c.darker(140), 1.5));
  p.setBrush(g);
  p.drawEllipse(QPointF(24, 24), 20, 20);
}

// A chain link pair; `broken` leaves a gap with sparks.
void Link(QPainter& p, bool broken) {
  const QColor c = broken ? kRed : kGreen;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(c, 5, Qt::SolidLine, Qt::RoundCap));
  // The rotation is for the links only; the sparks below use plain box coordinates and need the
  // restore first.
  p.save();
  p.translate(24, 24);
  p.rotate(-45);
  if (broken) {
    // The halves end at -4 and 4. The pen, 5 wide, takes 2.5 from each side, so 3 of the 8 units
    // stay open. The unbroken links overlap from -3 to 3 instead.
    p.drawRoundedRect(QRectF(-21, -6, 17, 12), 6, 6);
    p.drawRoundedRect(QRectF(4, -6, 17, 12), 6, 6);
  } else {
    p.drawRoundedRect(QRectF(-19, -6, 22, 12), 6, 6);
    p.drawRoundedRect(QRectF(-3, -6, 22, 12), 6, 6);
  }
  p.restore();
  if (broken) {
    p.setPen(QPen(kAmber, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(30, 8), QPointF(33, 3));
    p.drawLine(QPointF(36, 13), QPointF(42, 11));
    p.drawLine(QPointF(12, 35), QPointF(6, 37));
    p.drawLine(QPointF(18, 40), QPointF(15, 45));
  }
}

// A byte counter showing 0, with a circular "reset" arrow.
void Counter(QPainter& p, QRectF r, const QColor& arrow, bool withArrow) {
  p.setPen(QPen(kOutline, 1.5));
  p.setBrush(QColor(0x1F, 0x2A, 0x36));
  p.drawRoundedRect(r, 3, 3);
  QFont f;
  f.setBold(true);
  // The size is in box units and is scaled with everything else: a counter 24 high gets a 19 pixel
  // font.
  f.setPixelSize(static_cast<int>(r.height() * 0.8));
  p.setFont(f);
  p.setPen(QColor(0x6C, 0xF0, 0x8A));
  p.drawText(r, Qt::AlignCenter, QStringLiteral("0"));
  if (!withArrow) return;
  // A wider white arc goes underneath first, so that the arrow stands out from the dark counter.
  p.setPen(QPen(Qt::white, 6));
  p.setBrush(Qt::NoBrush);
  // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. This arc
  // starts at twelve and runs 270 degrees over the left side to three, leaving the upper right
  // quarter open for the head.
  p.drawArc(QRectF(27, 27, 18, 18), 90 * 16, 270 * 16);
  p.setPen(QPen(arrow, 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(27, 27, 18, 18), 90 * 16, 270 * 16);
  QPainterPath head;
  // The head sits on the arc's start at (36, 27) and points right, so the arrow reads as
  // clockwise.
  head.moveTo(36, 21.5);
  head.lineTo(43, 27);
  head.lineTo(36, 32.5);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(arrow);
  p.drawPath(head);
}

void Arrows(QPainter& p, const QColor& c, qreal width) {
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(11, 18), QPointF(35, 18));
  p.drawPolyline(QPolygonF({QPointF(29, 12), QPointF(36, 18), QPointF(29, 24)}));
  p.drawLine(QPointF(37, 31), QPointF(13, 31));
  p.drawPolyline(QPolygonF({QPointF(19, 25), QPointF(12, 31), QPointF(19, 37)}));
}

}  // namespace

// The lambdas run long after this function has returned, so they may use the file's constants but
// no reference to a local.
QIcon CommandIcon(UINT id) {
  switch (id) {
    case ID_NEW_PROJECT:
      return Painted([](QPainter& p) {
        Folder(p, false);
        Badge(p, kGreen, true);
      });
    case ID_OPEN_PROJECT:
      return Painted([](QPainter& p) {
        Folder(p, true);
        p.setPen(QPen(kBlue, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(30, 16), QPointF(30, 3));
        p.drawPolyline(QPolygonF({QPointF(24, 9), QPointF(30, 3), QPointF(36, 9)}));
      });
    case ID_ADD_PAGE:
      return Painted([](QPainter& p) {
        Page(p, QRectF(3, 4, 34, 32));
        Badge(p, kGreen, true);
      });
    case ID_DELETE_PAGE:
      return Painted([](QPainter& p) {
        Page(p, QRectF(3, 4, 34, 32));
        Badge(p, kRed, false);
      });
    case ID_OPEN_ALL:
      return Painted([](QPainter& p) {
        // Drawn from back to front, each page covering part of the one before.
        Page(p, QRectF(16, 3, 29, 24));
        Page(p, QRectF(10, 11, 29, 24));
        Page(p, QRectF(4, 19, 29, 25));
      });
    case ID_CONNECT_ALL:
      return Painted([](QPainter& p) { Link(p, false); });
    case ID_DISCONNECT_ALL:
      return Painted([](QPainter& p) { Link(p, true); });
    case ID_START_ALL:
      return Painted([](QPainter& p) {
        Disc(p, kGreen);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(18, 13), QPointF(35, 24), QPointF(18, 35)}));
      });
    case ID_STOP_ALL:
      return Painted([](QPainter& p) {
        Disc(p, kRed);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(15, 15, 18, 18), 2, 2);
      });
    // A page written to a file: a red record dot to start, a square to stop.
    case ID_LOG_ALL:
    case ID_UNLOG_ALL: {
      // Captured by value, since id is gone by the time the icon is painted.
      const bool start = id == ID_LOG_ALL;
      return Painted([start](QPainter& p) {
        Page(p, QRectF(4, 4, 30, 38));
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(start ? kRed : kOutline);
        if (start)
          p.drawEllipse(QPointF(35, 35), 10, 10);
        else
          p.drawRoundedRect(QRectF(26, 26, 18, 18), 2, 2);
      });
    }
    case ID_CLEAR_CURRENT_CMD:
      return Painted([](QPainter& p) { Counter(p, QRectF(3, 6, 32, 24), kBlue, true); });
    case ID_CLEAR_ALL:
      return Painted([](QPainter& p) {
        // The arrow's place does not depend on the rectangle, so only the front counter asks for
        // one.
        Counter(p, QRectF(13, 2, 30, 18), kAmber, false);
        Counter(p, QRectF(3, 12, 30, 20), kAmber, false);
        Counter(p, QRectF(3, 12, 30, 20), kAmber, true);
      });
    case ID_APP_ABOUT:
      return AppIcon();
    default:
      return {};
  }
}

QIcon AppIcon() {
  return Painted([](QPainter& p) {
    QLinearGradient g(0, 0, 0, 48);
    g.setColorAt(0, QColor(0x3A, 0x8D, 0xF0));
    g.setColorAt(1, QColor(0x1C, 0x4F, 0xA0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
    Arrows(p, Qt::white, 4.5);
    // The white pen set by Arrows, 4.5 wide, is still in force. It covers each dot from radius
    // 1.25 to 5.75, so the colour shows as a small centre in a white ring.
    p.setBrush(QColor(0x5C, 0xE0, 0x7A));
    p.drawEllipse(QPointF(39, 40), 3.5, 3.5);
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(9, 9), 3.5, 3.5);
  });
}

QIcon ProjectPaneIcon() {
  return Painted([](QPainter& p) {
    Folder(p, false);
  });
}

QIcon OverviewPaneIcon() {
  return Painted([](QPainter& p) {
    p.setPen(QPen(kOutline, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(4, 6, 40, 36), 3, 3);
    p.setPen(QPen(kBlue, 3));
    // The lines fall at 14, 21, 28 and 35, inside the frame that spans 6 to 42.
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(10, 14 + i * 7), QPointF(38, 14 + i * 7));
  });
}
