// The two hex check boxes (whole-area conversion) and the keys of the send
// area: Enter in the current-line mode sends, the hex mode lets only hex
// digits through. Copy, cut and paste need nothing here: Qt offers them to
// the focused editor (ShortcutOverride) before any window shortcut.

#include <QCheckBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "page/childframe.h"
#include "core/codec/codepage.h"
#include "core/codec/hex.h"
#include "page/recvarea.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"

namespace {

bool IsHexKeyChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') || u == u' ' ||
         u == u'\b' || u == u'\r';
}

bool AllHexKeyChars(const QString& text) {
  for (const QChar c : text)
    if (!IsHexKeyChar(c)) return false;
  return true;
}

// The hex pairs of the text's bytes in the code page, and back.
QString ToHexText(const QString& text, CodePage cp) {
  if (cp != CodePage::Utf8) return QString::fromStdString(FormatHex(EncodeText(text.toStdString(), cp)));
  const QByteArray bytes = text.toUtf8();
  return QString::fromStdString(FormatHex(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

QString FromHexText(const QString& text, CodePage cp) {
  const QByteArray hex = text.toUtf8();
  std::string bytes = ParseHexPairs(std::string_view(hex.constData(), static_cast<std::size_t>(hex.size())));
  if (cp != CodePage::Utf8) bytes = DecodeText(bytes, cp);
  return QString::fromStdString(bytes);
}

}  // namespace

void CZarnView::OnBnClickedHexDisplay() {
  FlushReceive();
  const bool follow = m_pRecv->Following();
  UpdateData(TRUE);
  if (IsNewest()) SaveNewPageDefaults();
  m_strRecv = P().hexDisplay ? ToHexText(m_strRecv, PageCodePage()) : FromHexText(m_strRecv, PageCodePage());
  // The hex form is three times as long: it too stays within the scrollback.
  CRecvArea::CapText(m_strRecv, P().hexDisplay != 0);
  UpdateData(FALSE);
  // The rewritten area starts at its top; one that followed goes on following.
  if (follow) m_pRecv->FollowEnd();
}

void CZarnView::OnBnClickedHexSend() {
  UpdateData(TRUE);
  if (IsNewest()) SaveNewPageDefaults();
  m_strSend = P().hexSend ? ToHexText(m_strSend, PageCodePage()) : FromHexText(m_strSend, PageCodePage());
  UpdateData(FALSE);
}

bool CZarnView::eventFilter(QObject* watched, QEvent* e) {
  if (!m_editSend || watched != m_editSend) return QWidget::eventFilter(watched, e);

  if (e->type() == QEvent::KeyPress) {
    auto* ke = static_cast<QKeyEvent*>(e);
    // Ctrl chords (copy, cut, paste, ...) are the editor's own.
    if (ke->modifiers() & Qt::ControlModifier) return false;
    if (ke->text().isEmpty()) return false;  // navigation keys
    const int key = ke->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool curLineOnly = m_checkCurLine->isChecked(), hexSend = m_checkHexSend->isChecked();
    if (P().curLineOnly != curLineOnly || P().hexSend != hexSend)
      m_pPage->Change([&](settings::PageParams& p) {
        p.curLineOnly = curLineOnly;
        p.hexSend = hexSend;
      });
    if (curLineOnly && enter) {
      SendData();
      return true;  // no line break
    }
    if (hexSend) {
      // Some platforms attach a control character to Delete; it edits, it
      // types nothing.
      if (enter || key == Qt::Key_Backspace || key == Qt::Key_Delete) return false;
      if (!AllHexKeyChars(ke->text())) {
        MessageBeep();
        return true;
      }
    }
    return false;
  }

  if (e->type() == QEvent::InputMethod && m_checkHexSend->isChecked()) {
    // Composed input (an input method) is typed input too.
    auto* ime = static_cast<QInputMethodEvent*>(e);
    if (!ime->commitString().isEmpty() && !AllHexKeyChars(ime->commitString())) {
      MessageBeep();
      // Ends the composition without committing it.
      QInputMethodEvent cancel;
      QCoreApplication::sendEvent(watched, &cancel);
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}
