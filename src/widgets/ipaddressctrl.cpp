#include "widgets/ipaddressctrl.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <functional>

namespace {

// One octet field. '.' moves on to the next field; Backspace at the start
// and the arrow keys at the ends move between fields.
class COctetEdit : public QLineEdit {
 public:
  COctetEdit(QWidget* parent, std::function<void(int)> move) : QLineEdit(parent), m_move(std::move(move)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plain && (e->key() == Qt::Key_Period || e->text() == QStringLiteral("."))) {
      if (!text().isEmpty()) m_move(+1);
      e->accept();
      return;
    }
    if (plain && !hasSelectedText()) {
      if ((e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Left) && cursorPosition() == 0) {
        m_move(-1);
        e->accept();
        return;
      }
      if (e->key() == Qt::Key_Right && cursorPosition() == text().size()) {
        m_move(+1);
        e->accept();
        return;
      }
    }
    QLineEdit::keyPressEvent(e);
  }

 private:
  std::function<void(int)> m_move;
};

int FieldValue(const QLineEdit* f) { return f->text().isEmpty() ? 0 : f->text().toInt(); }

}  // namespace

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Looks like one edit: a sunken frame holding frameless fields and dots.
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  frame->setBackgroundRole(QPalette::Base);
  frame->setAutoFillBackground(true);
  outer->addWidget(frame);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(2, 0, 2, 0);
  row->setSpacing(0);
  setFocusPolicy(Qt::StrongFocus);

  for (int i = 0; i < 4; ++i) {
    auto move = [this, i](int step) {
      const int to = i + step;
      if (to < 0 || to > 3) return;
      QLineEdit* f = m_fields[to];
      f->setFocus(Qt::TabFocusReason);
      if (step > 0)
        f->selectAll();
      else
        f->setCursorPosition(f->text().size());
    };
    auto* f = new COctetEdit(frame, move);
    f->setFrame(false);
    f->setAlignment(Qt::AlignCenter);
    f->setMinimumWidth(8);
    f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), f));
    f->setAccessibleName(QStringLiteral("第%1段").arg(i + 1));
    f->setObjectName(QStringLiteral("octet%1").arg(i));
    m_fields[i] = f;
    row->addWidget(f, 1);
    if (i < 3) {
      auto* dot = new QLabel(QStringLiteral("."), frame);
      dot->setBackgroundRole(QPalette::Base);
      row->addWidget(dot);
    }
    connect(f, &QLineEdit::textEdited, this, [this, i, move](const QString& text) {
      QLineEdit* field = m_fields[i];
      int value = text.isEmpty() ? 0 : text.toInt();
      if (value > 255) {
        value = 255;
        field->setText(QStringLiteral("255"));
      }
      emit fieldChanged(i, value);
      if (field->text().size() == 3 && field->cursorPosition() == 3) move(+1);
    });
  }
  setFocusProxy(m_fields[0]);
}

void CIPAddressCtrl::SetAddress(std::uint32_t addr) {
  for (int i = 0; i < 4; ++i) {
    const QString text = QString::number((addr >> (24 - 8 * i)) & 0xFF);
    if (m_fields[i]->text() != text) m_fields[i]->setText(text);
  }
}

std::uint32_t CIPAddressCtrl::GetAddress() const {
  std::uint32_t addr = 0;
  for (int i = 0; i < 4; ++i) addr = addr << 8 | static_cast<std::uint32_t>(FieldValue(m_fields[i]) & 0xFF);
  return addr;
}

void CIPAddressCtrl::GetAddress(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c, std::uint8_t& d) const {
  const std::uint32_t addr = GetAddress();
  a = static_cast<std::uint8_t>(addr >> 24);
  b = static_cast<std::uint8_t>(addr >> 16);
  c = static_cast<std::uint8_t>(addr >> 8);
  d = static_cast<std::uint8_t>(addr);
}

void CIPAddressCtrl::ClearAddress() {
  for (QLineEdit* f : m_fields) f->clear();
}
