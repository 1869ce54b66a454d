// Reply rules and the send list: a received block may be answered by the
// first rule that matches it; ready messages go out one by one or as a
// sequence. Both leave through SendReply, the page's send path.
#include <QCheckBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "core/codec/timestamp.h"
#include "core/ini/values.h"
#include "net/velksocket.h"
#include "overview/model/overviewmodel.h"
#include "page/recvarea.h"
#include "page/replydialogs.h"
#include "page/sendlist.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "widgets/ctrlid.h"

namespace {

// A sequence step waits while this much echo still waits for the receive
// area: the delays are least waits, and a sequence without them must not
// shape text faster than the area lays it out, or each write of the area
// would hold the loop for a long time.
constexpr qsizetype kSeqEchoAhead = 128 * 1024;

}  // namespace
void CZarnView::BindPageParts() {
  CReplyEngine& replies = m_pPage->Replies();
  connect(&replies, &CReplyEngine::replyDue, this,
          [this](const std::string& bytes, bool hex, SockSource source) { SendReply(bytes, hex, source); });
  connect(&replies, &CReplyEngine::ruleTimedOut, this,
          [this](int rule) { ReportEvent(pageevents::Kind::RuleTimedOut, QString::number(rule + 1)); });
  CSendSequencer& sequencer = m_pPage->Sequencer();
  sequencer.SetHoldBack([this] { return m_pRecv->PendingBytes() >= kSeqEchoAhead; });
  connect(&sequencer, &CSendSequencer::sendDue, this,
          [this](const std::string& bytes, bool hex) { SendReply(bytes, hex, BlockSource{0}); });
  connect(&sequencer, &CSendSequencer::runningChanged, this, [this](bool running) {
    if (m_pSendList) m_pSendList->SetSequenceRunning(running);
  });
}

void CZarnView::CreateReplyControls() {
  auto button = [this](int id, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    b->setObjectName(QStringLiteral("IDC_%1").arg(id));
    SetCtrlId(b, id, text);
    m_ctrls.insert(id, b);
    return b;
  };
  m_btnReplyRules = button(IDC_REPLYRULES, QStringLiteral("自动应答…"));
  m_btnSendList = button(IDC_SENDLIST, QStringLiteral("发送列表"));
  m_btnSendList->setCheckable(true);
  connect(m_btnReplyRules, &QPushButton::clicked, this, [this] { OnBnClickedReplyRules(); });
  // The pane follows the state, however it changes: a screen reader's
  // toggle action switches the button without a click.
  connect(m_btnSendList, &QPushButton::toggled, this, [this] { OnSendListToggled(); });
  // The pane, the shortcuts and the timers are made when first needed: a
  // project may open thousands of pages that use none of them.
}

void CZarnView::EnsureSendListPane() {
  if (m_pSendList) return;
  m_pSendList = new CSendListPane(this);
  m_pSendList->setObjectName(QStringLiteral("IDC_%1").arg(IDC_SENDLISTPANE));
  SetCtrlId(m_pSendList, IDC_SENDLISTPANE, QStringLiteral("发送列表"));
  m_ctrls.insert(IDC_SENDLISTPANE, m_pSendList);
  m_pSendList->hide();
  m_pSendList->SetMessages(Messages());
  m_pSendList->SetSequenceRunning(SequenceRunning());
  connect(m_pSendList, &CSendListPane::sendRequested, this, [this](int i) { SendListMessage(i); });
  connect(m_pSendList, &CSendListPane::editRequested, this, [this] { OnBnClickedEditMessages(); });
  connect(m_pSendList, &CSendListPane::sequenceRequested, this, [this](bool repeat) { StartSequence(repeat); });
  connect(m_pSendList, &CSendListPane::stopRequested, this, [this] { StopSequence(); });
}

void CZarnView::EnsureShortcuts() {
  if (m_bShortcuts) return;
  m_bShortcuts = true;
  // Ctrl+1 ... Ctrl+9 send the first nine messages while the focus is in
  // the page, shown pane or not.
  for (int i = 0; i < 9; ++i) {
    auto* sc = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
    sc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sc, &QShortcut::activated, this, [this, i] {
      if (i < static_cast<int>(Messages().size())) SendListMessage(i);
    });
  }
}

bool CZarnView::SendListShown() const { return m_pSendList && !m_pSendList->isHidden(); }

void CZarnView::OnSendListToggled() {
  EnsureSendListPane();
  m_pSendList->setVisible(m_btnSendList->isChecked());
  LayoutControls(width(), height());
}

void CZarnView::OnBnClickedReplyRules() {
  CDlgReplyRules dlg(this);
  dlg.SetRules(ReplyRules());
  if (dlg.DoModal() != IDOK) return;
  SetReplyRules(dlg.Rules());
  SaveEditedPageParams();
}

void CZarnView::OnBnClickedEditMessages() {
  CDlgMessages dlg(this);
  dlg.SetMessages(Messages());
  if (dlg.DoModal() != IDOK) return;
  SetMessages(dlg.Messages());
  SaveEditedPageParams();
}

void CZarnView::SetReplyRules(std::vector<reply::Rule> rules) {
  m_pPage->Replies().SetRules(std::move(rules));
  // A page that answers by itself says so: "自动应答(2)…" with two rules on.
  const std::vector<reply::Rule>& now = ReplyRules();
  const auto on = std::count_if(now.begin(), now.end(), [](const reply::Rule& r) { return r.enabled; });
  const QString caption = on > 0 ? QStringLiteral("自动应答(%1)…").arg(on) : QStringLiteral("自动应答…");
  m_btnReplyRules->setText(caption);
  m_btnReplyRules->setAccessibleName(caption);
  if (m_bInited) LayoutControls(width(), height());
}

void CZarnView::SetMessages(std::vector<reply::Message> messages) {
  m_pPage->Sequencer().SetMessages(std::move(messages));
  if (!Messages().empty()) EnsureShortcuts();
  RefreshSendList();
}

QStringList CZarnView::UnusableEntries() const {
  QStringList out;
  const std::vector<reply::Rule>& rules = ReplyRules();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const reply::Rule& r = rules[i];
    if (r.unreadable)
      out << QStringLiteral("规则 %1 无法读取，原样保留：%2").arg(i + 1).arg(QString::fromStdString(r.line));
    else if (const std::string problem = reply::RuleProblem(r); r.enabled && !problem.empty())
      out << QStringLiteral("规则 %1 不能使用：%2").arg(i + 1).arg(QString::fromStdString(problem));
  }
  const std::vector<reply::Message>& messages = Messages();
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (messages[i].unreadable)
      out << QStringLiteral("消息 %1 无法读取，原样保留：%2").arg(i + 1).arg(QString::fromStdString(messages[i].line));
  return out;
}

void CZarnView::RefreshSendList() {
  if (m_pSendList) m_pSendList->SetMessages(Messages());
}

int CZarnView::SendReply(std::string_view bytes, bool hex, BlockSource source) {
  CSingleLock lock(m_csSock);
  if (!m_pPage->IsEndpointConnected()) return 0;
  const int len = bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes.size());
  // To the client (or datagram sender) the source names; 0 goes where the
  // send step goes.
  BlockSource target = 0;
  const int n = SendOnSocket(bytes.data(), len, source, &target);
  if (n <= 0) return n;
  EchoSent(bytes.data(), len, hex, target);
  m_pPage->CountSent(static_cast<std::uint64_t>(n));
  if (COverviewModel* ov = OverviewModel()) ov->SetRowSendCount(m_nPageId, SentBytes());
  return n;
}

void CZarnView::SendListMessage(int index) {
  if (index < 0 || index >= static_cast<int>(Messages().size())) return;
  if (!m_pPage->HasEndpoint()) {
    // As the send button: a closed page opens, the user sends again.
    SavePageParams();
    ToggleConnection();
    return;
  }
  const reply::Message& m = Messages()[static_cast<std::size_t>(index)];
  if (m.unreadable) return;  // kept for the file, never sent
  const std::optional<std::string> bytes = m_pPage->Sequencer().MessageBytes(m);
  if (!bytes) {
    MessageBox(this, QStringLiteral("16进制必须是 XX （也就是说两位两位）的形式"), QStringLiteral("数据格式错误"), MB_OK);
    return;
  }
  SendReply(*bytes, m.hex, BlockSource{0});
}

void CZarnView::StartSequence(bool repeat) { m_pPage->Sequencer().Start(repeat); }

void CZarnView::StopSequence() { m_pPage->Sequencer().Stop(); }

bool CZarnView::SequenceRunning() const { return m_pPage->Sequencer().Running(); }
