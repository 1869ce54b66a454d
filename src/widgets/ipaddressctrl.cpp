#include "widgets/ipaddressctrl.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QValidator>
#include <algorithm>
#include <functional>

namespace {

bool IsDottedAddress(const QString& text) {
  static const QRegularExpression dotted(
      QStringLiteral(R"(^\s*[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\s*$)"));
  return dotted.match(text).hasMatch();
}

// Up to three digits. A paste (by key, context menu or middle button) of a
// whole dotted address is no octet: the validator sees the text it would
// give, and hands the address from the clipboard to the control, which
// fills all four fields once the paste is over.
class COctetValidator : public QValidator {
 public:
  COctetValidator(QObject* parent, std::function<void(const QString&)> address)
      : QValidator(parent), m_address(std::move(address)) {}

  State validate(QString& input, int&) const override {
    static const QRegularExpression octet(QStringLiteral("^[0-9]{0,3}$"));
    if (octet.match(input).hasMatch()) return Acceptable;
    if (input.contains(u'.')) {
      for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        const QString clip = QGuiApplication::clipboard()->text(mode);
        if (IsDottedAddress(clip) && input.contains(clip.trimmed())) {
          m_address(clip);
          break;
        }
      }
    }
    return Invalid;
  }

 private:
  std::function<void(const QString&)> m_address;
};

// One octet field. '.' moves on to the next field, except right after
// three digits moved on by themselves (the '.' typed next belongs to them);
// Backspace at the start and the arrow keys at the ends move between
// fields. A dotted address dropped on a field fills all four.
class COctetEdit : public QLineEdit {
 public:
  COctetEdit(QWidget* parent, std::function<void(int)> move, std::function<bool(const QString&)> dropAddress)
      : QLineEdit(parent), m_move(std::move(move)), m_dropAddress(std::move(dropAddress)) {}

  // The focus came here by itself after three digits in the field before.
  void EnteredAfterThreeDigits() { m_bAfterJump = true; }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const bool afterJump = m_bAfterJump;
    m_bAfterJump = false;
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plain && (e->key() == Qt::Key_Period || e->text() == QStringLiteral("."))) {
      if (!afterJump && !text().isEmpty()) m_move(+1);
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

  void focusOutEvent(QFocusEvent* e) override {
    m_bAfterJump = false;
    QLineEdit::focusOutEvent(e);
  }

  void mousePressEvent(QMouseEvent* e) override {
    m_bAfterJump = false;
    QLineEdit::mousePressEvent(e);
  }

  void dropEvent(QDropEvent* e) override {
    if (e->mimeData()->hasText() && m_dropAddress(e->mimeData()->text())) {
      e->acceptProposedAction();
      return;
    }
    QLineEdit::dropEvent(e);
  }

 private:
  std::function<void(int)> m_move;
  std::function<bool(const QString&)> m_dropAddress;
  bool m_bAfterJump = false;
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
    auto* f = new COctetEdit(frame, move, [this](const QString& text) { return PasteAddress(text); });
    f->setFrame(false);
    f->setAlignment(Qt::AlignCenter);
    f->setMinimumWidth(8);
    f->setValidator(new COctetValidator(f, [this](const QString& address) {
      // Not inside the field's own edit: once it has finished.
      QMetaObject::invokeMethod(this, [this, address] { PasteAddress(address); }, Qt::QueuedConnection);
    }));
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
      if (field->text().size() == 3 && field->cursorPosition() == 3 && i < 3) {
        move(+1);
        static_cast<COctetEdit*>(m_fields[i + 1])->EnteredAfterThreeDigits();
      }
    });
  }
  setFocusProxy(m_fields[0]);
}

bool CIPAddressCtrl::PasteAddress(const QString& text) {
  if (!IsDottedAddress(text)) return false;
  const QStringList octets = text.trimmed().split(u'.');
  for (int i = 0; i < 4; ++i) {
    const int value = std::min(octets[i].toInt(), 255);  // as typed: above 255 is 255
    m_fields[i]->setText(QString::number(value));
    emit fieldChanged(i, value);
  }
  return true;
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
