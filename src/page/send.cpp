// The send path: one send step for the send button, Enter in the
// current-line mode and every tick of the interval timer.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>
#include <climits>
#include <optional>
#include <string>

#include "net/velksocket.h"
#include "overview/model/overviewmodel.h"
#include "page/childframe.h"
#include "core/codec/codepage.h"
#include "core/codec/crc16.h"
#include "core/codec/hex.h"
#include "page/pagehost.h"
#include "page/recvarea.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "core/ini/values.h"

namespace {

// The current-line mode copies the caret's line into a 1000-byte buffer
// with its terminating zero.
constexpr std::size_t kLineMaxBytes = 999;

}  // namespace

void CZarnView::SendData() {
  ReadControlsExceptReceiveArea();
  CSingleLock lock(m_csSock);

  if (!m_pPage->HasEndpoint()) {
    // A closed page opens instead of sending; the user sends again once it
    // is up.
    SavePageParams();
    ToggleConnection();
    return;
  }
  if (!m_pPage->IsEndpointConnected()) return;

  std::string text;
  if (P().curLineOnly) {
    if (!m_editSend) return;
    const QTextCursor caret = m_editSend->textCursor();
    // A line separator (Shift+Enter) breaks a line as a paragraph does: the
    // caret's line ends at the separators around it.
    const QString para = caret.block().text();
    const int at = caret.positionInBlock();
    const int from = at > 0 ? para.lastIndexOf(QChar::LineSeparator, at - 1) + 1 : 0;
    int to = para.indexOf(QChar::LineSeparator, at);
    if (to < 0) to = static_cast<int>(para.size());
    const std::string line = para.mid(from, to - from).toStdString();
    // The limit counts the bytes that go on the wire.
    text = PageCodePage() == CodePage::Utf8 ? CutUtf8(line, kLineMaxBytes)
                                            : CutText(line, PageCodePage(), kLineMaxBytes);
    // The line ends at its first zero byte, as the copy buffer does.
    if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  } else {
    text = m_strSend.toStdString();
  }

  std::string bytes;
  if (P().hexSend) {
    std::optional<std::string> parsed = ParseSendHex(text);
    if (!parsed) {
      // Stop the interval first, so the message is shown once.
      if (P().autoSend) {
        SwitchAutoSend(false);
        UpdateData(FALSE);
      }
      MessageBox(this, QStringLiteral("16进制必须是 XX （也就是说两位两位）的形式"), QStringLiteral("数据格式错误"),
                 MB_OK);
      return;
    }
    bytes = std::move(*parsed);
  } else {
    bytes = PageCodePage() == CodePage::Utf8 ? text : EncodeText(text, PageCodePage());
  }

  if (P().autoCrc) {
    const ModbusCrc crc = ModbusCrc16(bytes);
    bytes.push_back(static_cast<char>(crc.lo));
    bytes.push_back(static_cast<char>(crc.hi));
  }

  // A TcpServer sends to the client chosen in "发送到" (or to every client
  // it serves), a UDP page to its remote address (or the last sender).
  // Nothing to send still goes out: a stream sends nothing, a UDP page one
  // empty datagram (peers poll with them). Either way n is 0, so nothing is
  // echoed or counted. The count is the bytes each client took, together.
  const int len = bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes.size());
  BlockSource target = 0;
  const int n = SendOnSocket(bytes.data(), len, BlockSource{0}, &target);
  if (n <= 0) return;  // dropped without a message, echo or count

  EchoSent(bytes.data(), len, P().hexSend != 0, target);
  m_pPage->CountSent(static_cast<std::uint64_t>(n));
  if (COverviewModel* ov = OverviewModel()) ov->SetRowSendCount(m_nPageId, SentBytes());
}

void CZarnView::EchoSent(const char* data, int len, bool hex, BlockSource target) {
  // The bytes handed to the socket (CRC included), shown as the area shows
  // received bytes, so the echo is what the peer got. Bytes given as hex
  // stay hex pairs in a text area: as text they would show as controls.
  TakeDisplayFlags();
  m_pRecv->AppendEcho(data, len, hex || P().hexDisplay, P().autoClear, SourceLabel(target));
}

void CZarnView::OnBnClickedSend() {
  SavePageParams();
  SendData();
}

void CZarnView::OnBnClickedInterval() {
  UpdateData(TRUE);
  if (IsNewest()) SaveNewPageDefaults();
  SwitchAutoSend(P().autoSend != 0);
}

void CZarnView::SetAutoSend(bool on) {
  UpdateData(TRUE);
  SwitchAutoSend(on);
  UpdateData(FALSE);
}

void CZarnView::SwitchAutoSend(bool on) {
  m_pPage->Change([on](settings::PageParams& p) { p.autoSend = on; });
  if (on)
    SetTimer(TIMER_AUTOSEND, P().interval);
  else
    KillTimer(TIMER_AUTOSEND);
  m_ctrls.value(IDC_SENDBTN)->setEnabled(!on);
}

void CZarnView::OnBnClickedClearSend() {
  if (m_editSend) m_editSend->clear();
}
