// Reply rules and the send list: a received block may be answered by the
// first rule that matches it; ready messages go out one by one or as a
// sequence. Both leave through SendReply, the page's send path.
#include <QCheckBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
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

// A repeating sequence whose delays add up to less waits this long before
// it starts again, so it never spins the loop (the interval timer's least
// period).
constexpr int kMinCycleMs = 10;

// A sequence step waits while this much echo still waits for the receive
// area, looking again after kSeqEchoWaitMs: the delays are least waits, and
// a sequence without them must not shape text faster than the area lays it
// out, or each write of the area would hold the loop for a long time.
constexpr qsizetype kSeqEchoAhead = 128 * 1024;
constexpr int kSeqEchoWaitMs = 5;

}  // namespace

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
  m_pSendList->SetMessages(m_messages);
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
      if (i < static_cast<int>(m_messages.size())) SendListMessage(i);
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
  dlg.SetRules(m_rules);
  if (dlg.DoModal() != IDOK) return;
  SetReplyRules(dlg.Rules());
  SaveEditedPageParams();
}

void CZarnView::OnBnClickedEditMessages() {
  CDlgMessages dlg(this);
  dlg.SetMessages(m_messages);
  if (dlg.DoModal() != IDOK) return;
  SetMessages(dlg.Messages());
  SaveEditedPageParams();
}

void CZarnView::SetReplyRules(std::vector<reply::Rule> rules) {
  m_rules = std::move(rules);
  m_pMatcher.reset();
  // A page that answers by itself says so: "自动应答(2)…" with two rules on.
  const auto on = std::count_if(m_rules.begin(), m_rules.end(), [](const reply::Rule& r) { return r.enabled; });
  const QString caption = on > 0 ? QStringLiteral("自动应答(%1)…").arg(on) : QStringLiteral("自动应答…");
  m_btnReplyRules->setText(caption);
  m_btnReplyRules->setAccessibleName(caption);
  if (m_bInited) LayoutControls(width(), height());
}

void CZarnView::SetMessages(std::vector<reply::Message> messages) {
  StopSequence();
  m_messages = std::move(messages);
  if (!m_messages.empty()) EnsureShortcuts();
  RefreshSendList();
}

QStringList CZarnView::UnusableEntries() const {
  QStringList out;
  for (std::size_t i = 0; i < m_rules.size(); ++i) {
    const reply::Rule& r = m_rules[i];
    if (r.unreadable)
      out << QStringLiteral("规则 %1 无法读取，原样保留：%2").arg(i + 1).arg(QString::fromStdString(r.line));
    else if (const std::string problem = reply::RuleProblem(r); r.enabled && !problem.empty())
      out << QStringLiteral("规则 %1 不能使用：%2").arg(i + 1).arg(QString::fromStdString(problem));
  }
  for (std::size_t i = 0; i < m_messages.size(); ++i)
    if (m_messages[i].unreadable)
      out << QStringLiteral("消息 %1 无法读取，原样保留：%2").arg(i + 1).arg(QString::fromStdString(m_messages[i].line));
  return out;
}

void CZarnView::RefreshSendList() {
  if (m_pSendList) m_pSendList->SetMessages(m_messages);
}

reply::PlaceholderValues CZarnView::NextPlaceholders() { return {++m_nPlaceholderCounter, GetTimeStamp()}; }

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

void CZarnView::ApplyReplyRules(std::string_view block, BlockSource source) {
  const CodePage cp = PageCodePage();
  if (!m_pMatcher || m_matcherCp != cp) {
    m_pMatcher = std::make_unique<reply::CMatcher>(m_rules, cp);
    m_matcherCp = cp;
  }
  const reply::CMatcher::Result match = m_pMatcher->Match(block);
  if (match.timedOut >= 0) ReportEvent(pageevents::Kind::RuleTimedOut, QString::number(match.timedOut + 1));
  const int hit = match.hit;
  if (hit < 0) return;
  const reply::Rule& rule = m_rules[static_cast<std::size_t>(hit)];
  if (rule.delayMs <= 0) {
    AnswerWithRule(rule, std::string(block), source);
    return;
  }
  if (m_nPendingReplies >= kMaxPendingReplies) return;
  QObject*& group = m_replyTimers[source];
  if (!group) group = new QObject(this);
  // The rule and the block as they are now: an edit of the rules does not
  // change a reply already due.
  auto* t = new QTimer(group);
  ++m_nPendingReplies;
  t->setSingleShot(true);
  t->setTimerType(Qt::PreciseTimer);  // never before its delay
  connect(t, &QTimer::timeout, this, [this, t, rule, data = std::string(block), source] {
    // No longer pending; its source's parent goes with its last timer.
    QObject* parent = t->parent();
    t->setParent(nullptr);
    t->deleteLater();
    --m_nPendingReplies;
    if (parent && parent->children().isEmpty()) {
      m_replyTimers.remove(source);
      delete parent;
    }
    AnswerWithRule(rule, data, source);
  });
  t->start(rule.delayMs);
}

int CZarnView::PendingReplies() const { return m_nPendingReplies; }

void CZarnView::CancelPendingReplies() {
  const QHash<BlockSource, QObject*> groups = std::exchange(m_replyTimers, {});
  m_nPendingReplies = 0;
  for (QObject* g : groups) delete g;  // and its timers
}

void CZarnView::CancelPendingReplies(BlockSource source) {
  QObject* const g = m_replyTimers.take(source);
  if (!g) return;
  m_nPendingReplies -= static_cast<int>(g->children().size());
  delete g;
}

void CZarnView::AnswerWithRule(const reply::Rule& rule, const std::string& block, BlockSource source) {
  if (rule.replyKind == reply::ReplyKind::Echo) {
    SendReply(block, rule.matchHex, source);
    return;
  }
  const std::string text = reply::ExpandPlaceholders(rule.reply, rule.replyHex, NextPlaceholders());
  const std::optional<reply::Payload> p = reply::MakePayload(text, rule.replyHex, rule.replyCrc, PageCodePage());
  if (!p) return;  // the dialog refuses such a reply; a hand-edited file may still hold one
  SendReply(p->bytes, rule.replyHex, source);
}

void CZarnView::SendListMessage(int index) {
  if (index < 0 || index >= static_cast<int>(m_messages.size())) return;
  if (!m_pPage->HasEndpoint()) {
    // As the send button: a closed page opens, the user sends again.
    SavePageParams();
    ToggleConnection();
    return;
  }
  const reply::Message& m = m_messages[static_cast<std::size_t>(index)];
  if (m.unreadable) return;  // kept for the file, never sent
  const std::string text = reply::ExpandPlaceholders(m.data, m.hex, NextPlaceholders());
  const std::optional<reply::Payload> p = reply::MakePayload(text, m.hex, m.crc, PageCodePage());
  if (!p) {
    MessageBox(this, QStringLiteral("16进制必须是 XX （也就是说两位两位）的形式"), QStringLiteral("数据格式错误"), MB_OK);
    return;
  }
  SendReply(p->bytes, m.hex, BlockSource{0});
}

void CZarnView::StartSequence(bool repeat) {
  StopSequence();
  if (m_messages.empty()) return;
  m_bSeqRepeat = repeat;
  m_nSeqNext = 0;
  if (!m_pSeqTimer) {
    m_pSeqTimer = new QTimer(this);
    m_pSeqTimer->setSingleShot(true);
    m_pSeqTimer->setTimerType(Qt::PreciseTimer);  // never before its delay
    connect(m_pSeqTimer, &QTimer::timeout, this, [this] { SequenceStep(); });
  }
  m_pSeqTimer->start(m_messages.front().delayMs);
  if (m_pSendList) m_pSendList->SetSequenceRunning(true);
}

void CZarnView::StopSequence() {
  if (m_pSeqTimer) m_pSeqTimer->stop();
  if (m_pSendList) m_pSendList->SetSequenceRunning(false);
}

bool CZarnView::SequenceRunning() const { return m_pSeqTimer && m_pSeqTimer->isActive(); }

void CZarnView::SequenceStep() {
  const int count = static_cast<int>(m_messages.size());
  if (m_nSeqNext >= count) {
    StopSequence();
    return;
  }
  if (m_pRecv->PendingBytes() >= kSeqEchoAhead) {
    m_pSeqTimer->start(kSeqEchoWaitMs);
    return;
  }
  // A page without a live peer skips the message; the sequence goes on.
  if (IsEndpointConnected()) {
    const reply::Message& m = m_messages[static_cast<std::size_t>(m_nSeqNext)];
    if (!m.unreadable) {  // kept for the file, skipped like a message that cannot go
      const std::string text = reply::ExpandPlaceholders(m.data, m.hex, NextPlaceholders());
      if (const auto p = reply::MakePayload(text, m.hex, m.crc, PageCodePage()))
        SendReply(p->bytes, m.hex, BlockSource{0});
    }
  }
  if (++m_nSeqNext >= count) {
    if (!m_bSeqRepeat) {
      StopSequence();
      return;
    }
    m_nSeqNext = 0;
    int cycle = 0;
    for (const reply::Message& m : m_messages) cycle += m.delayMs;
    m_pSeqTimer->start(std::max(m_messages.front().delayMs, cycle < kMinCycleMs ? kMinCycleMs : 0));
    return;
  }
  m_pSeqTimer->start(m_messages[static_cast<std::size_t>(m_nSeqNext)].delayMs);
}
