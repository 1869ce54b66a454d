/*
 * Searches the receive area's document and selects the hit there, so the area's own cursor is the
 * only search position kept. The buttons and Enter lead to Find, which has Pattern turn the typed
 * text into one regular expression, runs it from that cursor and wraps around once. Pattern uses
 * the area's code page, so a hex query can also match the text its bytes stand for.
 */
#include "page/findbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include "core/codec/hex.h"
#include "page/recvarea.h"

CFindBar::CFindBar(CRecvArea* area, QWidget* parent)
    : QWidget(parent),
      m_area(area),
      m_edit(new QLineEdit(this)),
      m_hex(new QCheckBox(QStringLiteral("16进制"), this)),
      m_prev(new QPushButton(QStringLiteral("上一个"), this)),
      m_next(new QPushButton(QStringLiteral("下一个"), this)),
      m_close(new QPushButton(QStringLiteral("关闭"), this)),
      m_state(new QLabel(this)) {
  setAutoFillBackground(true);
  auto* label = new QLabel(QStringLiteral("查找:"), this);
  label->setBuddy(m_edit);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(4);
  row->addWidget(label);
  row->addWidget(m_edit, 1);
  row->addWidget(m_hex);
  row->addWidget(m_prev);
  row->addWidget(m_next);
  row->addWidget(m_state);
  row->addWidget(m_close);
  // Inside a dialog an auto-default button would also react to Enter, which the field already
  // turns into a forward search.
  for (QPushButton* b : {m_prev, m_next, m_close}) b->setAutoDefault(false);
  connect(m_prev, &QPushButton::clicked, this, [this] { Find(true); });
  connect(m_next, &QPushButton::clicked, this, [this] { Find(false); });
  connect(m_edit, &QLineEdit::returnPressed, this, [this] { Find(false); });
  connect(m_close, &QPushButton::clicked, this, [this] {
    hide();
    m_area->Widget()->setFocus();
  });
  hide();
}

void CFindBar::Open() {
  show();
  raise();
  m_edit->setFocus();
  m_edit->selectAll();
}

void CFindBar::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Goes through the button, so Escape also hands the focus back to the area.
    m_close->click();
    return;
  }
  QWidget::keyPressEvent(e);
}

std::optional<QRegularExpression> CFindBar::Pattern(const QString& text, bool hex, CodePage cp) {
  if (text.isEmpty()) return std::nullopt;
  if (!hex) return QRegularExpression(QRegularExpression::escape(text));
  QString digits = text;
  digits.remove(QRegularExpression(QStringLiteral("\\s")));
  // Whole pairs only, after spacing is gone: "4 1 42" passes as 4142, "414" is refused.
  static const QRegularExpression kPairs(QStringLiteral("^(?:[0-9A-Fa-f]{2})+$"));
  if (!kPairs.match(digits).hasMatch()) return std::nullopt;
  QStringList pairs;
  for (qsizetype i = 0; i < digits.size(); i += 2) pairs << digits.mid(i, 2);
  // The hex form as the area shows it ("41 42 "), case and spacing aside...
  QString pattern = QStringLiteral("(?i:%1)").arg(pairs.join(QStringLiteral("\\s*")));
  // ...or the bytes as text, when they are text in the code page.
  const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
  // For "4142" the result is (?i:41\s*42)|AB. Bytes with a zero, or whose decoding gives U+FFFD,
  // keep the hex form alone.
  if (!bytes.contains('\0')) {
    const std::string u8 = DecodeText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), cp);
    const QString asText = QString::fromStdString(u8);
    if (!asText.isEmpty() && !asText.contains(QChar(0xFFFD)))
      pattern += QLatin1Char('|') + QRegularExpression::escape(asText);
  }
  return QRegularExpression(pattern);
}

bool CFindBar::Find(bool backward) {
  const std::optional<QRegularExpression> re = Pattern(m_edit->text(), m_hex->isChecked(), m_area->GetCodePage());
  if (!re) {
    // Pattern refuses both an empty field and bad hex; only the latter gets a message.
    m_state->setText(m_edit->text().isEmpty() ? QString() : QStringLiteral("16进制格式错误"));
    return false;
  }
  m_area->Flush();
  QPlainTextEdit* edit = m_area->Widget();
  QTextDocument* doc = edit->document();
  // Without FindCaseSensitively the document ignores case, whatever options the expression
  // carries.
  const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  // The last hit is still selected, and the search starts beyond that selection, so repeated calls
  // step from hit to hit.
  QTextCursor from = edit->textCursor();
  QTextCursor hit = doc->find(*re, from, flags);
  if (hit.isNull()) {
    // Wrap around at the end (the start).
    QTextCursor wrap(doc);
    // A new cursor stands at the start, which already suits a forward search.
    if (backward) wrap.movePosition(QTextCursor::End);
    hit = doc->find(*re, wrap, flags);
  }
  if (hit.isNull()) {
    m_state->setText(QStringLiteral("未找到"));
    return false;
  }
  m_state->clear();
  edit->setTextCursor(hit);
  edit->ensureCursorVisible();
  return true;
}
