// The receive path: every block the socket reads becomes one block in the
// receive area (page/recvarea.h), counted in the page's row.

#include <QCheckBox>

#include "overview/model/overviewmodel.h"
#include "page/pagehost.h"
#include "page/model/pagelog.h"
#include "page/recvarea.h"
#include "page/zarnview.h"

void CZarnView::OnBlockReceived(const QByteArray& block, SockSource source) {
  const qsizetype len = block.size();

  // Only the check boxes this path needs; never the areas.
  TakeDisplayFlags();

  // A block names its source on a server of several clients and on a UDP
  // page that shows senders; otherwise it is exactly as with one peer.
  QByteArray label;
  if (P().workType == 0) {
    // Each client's bytes are a stream of their own.
    if (source != m_nLastDataSource && m_nLastDataSource != 0) m_pRecv->ResetDecoder();
    m_nLastDataSource = source;
    if (m_pPage->Roster().NamesClients()) label = SourceLabel(source);
  } else if (P().workType == 2 && source != 0) {
    const bool showSource = m_checkShowSource->isChecked();
    if (P().showSource != showSource) m_pPage->Change([showSource](settings::PageParams& p) { p.showSource = showSource; });
    if (showSource) label = SourceLabel(source);
  }

  m_bRecvRowStale = true;  // counted by the page
  // Raw logging takes the bytes as they came; the text format takes the
  // shaped block from the area's tap.
  if (m_pLog && m_logFormat == logtext::Format::Raw) m_pLog->AddRaw(block.constData(), len);
  m_pRecv->AppendReceived(block.constData(), len, P().hexDisplay, P().autoClear, label);
  // A page without rules pays nothing here. A reply goes back to the
  // block's client or sender.
  if (!ReplyRules().empty()) m_pPage->Replies().OnBlock(std::string_view(block.constData(), static_cast<std::size_t>(len)), source);
}

void CZarnView::TakeDisplayFlags() {
  const bool hex = m_checkHexDisplay->isChecked(), autoClear = m_checkAutoClear->isChecked();
  if (P().hexDisplay == hex && P().autoClear == autoClear) return;
  m_pPage->Change([&](settings::PageParams& p) {
    p.hexDisplay = hex;
    p.autoClear = autoClear;
  });
}

void CZarnView::UpdateBlockTap() {
  CPageHost* host = m_pHost;
  const bool hostWants = host && host->WantsBlocks();
  const bool logWants = IsLogging() && m_logFormat == logtext::Format::Text;
  if (!hostWants && !logWants) {
    m_pRecv->SetBlockTap({});
    return;
  }
  m_pRecv->SetBlockTap([this, hostWants, logWants](QByteArrayView block, bool) {
    if (logWants && m_pLog) m_pLog->AddBlock(block, m_pRecv->GetCodePage());
    if (!hostWants) return;
    if (CPageHost* h = m_pHost) {
      if (block.endsWith('\n')) block.chop(1);
      h->PageBlock(m_strPageName, QString::fromUtf8(block));
    }
  });
}

void CZarnView::FlushReceive() { m_pRecv->Flush(); }

QString CZarnView::RecvText() { return m_pRecv->Text(); }

qsizetype CZarnView::RecvLength() { return m_pRecv->Length(); }

void CZarnView::UpdateRecvRow() {
  m_bRecvRowStale = false;
  if (COverviewModel* ov = OverviewModel()) ov->SetRowRecvCount(m_nPageId, RecvBytes());
}

void CZarnView::OnBnClickedClearRecv() { m_pRecv->Clear(); }

void CZarnView::ResetCounters() {
  m_pPage->ResetCounters();
  m_bRecvRowStale = false;
  m_pRecv->Clear();
  if (COverviewModel* ov = OverviewModel()) {
    ov->SetRowSendCount(m_nPageId, 0);
    ov->SetRowRecvCount(m_nPageId, 0);
  }
}

void CZarnView::OnClearCurrent() { ResetCounters(); }
