#include "page/model/replyengine.h"

#include <QTimer>
#include <optional>
#include <utility>

#include "core/codec/timestamp.h"

CReplyEngine::CReplyEngine(std::function<CodePage()> codePage, QObject* parent)
    : QObject(parent), m_codePage(std::move(codePage)) {}

CReplyEngine::~CReplyEngine() { CancelAll(); }

void CReplyEngine::SetRules(std::vector<reply::Rule> rules) {
  m_rules = std::move(rules);
  m_pMatcher.reset();
}

reply::PlaceholderValues CReplyEngine::NextPlaceholders() { return {++m_nPlaceholderCounter, GetTimeStamp()}; }

void CReplyEngine::OnBlock(std::string_view block, SockSource source) {
  if (m_rules.empty()) return;
  const CodePage cp = m_codePage();
  if (!m_pMatcher || m_matcherCp != cp) {
    m_pMatcher = std::make_unique<reply::CMatcher>(m_rules, cp);
    m_matcherCp = cp;
  }
  const reply::CMatcher::Result match = m_pMatcher->Match(block);
  if (match.timedOut >= 0) emit ruleTimedOut(match.timedOut);
  const int hit = match.hit;
  if (hit < 0) return;
  const reply::Rule& rule = m_rules[static_cast<std::size_t>(hit)];
  if (rule.delayMs <= 0) {
    Answer(rule, std::string(block), source);
    return;
  }
  if (m_nPending >= kMaxPendingReplies) return;
  QObject*& group = m_timers[source];
  if (!group) group = new QObject(this);
  // The rule and the block as they are now: an edit of the rules does not
  // change a reply already due.
  auto* t = new QTimer(group);
  ++m_nPending;
  t->setSingleShot(true);
  t->setTimerType(Qt::PreciseTimer);  // never before its delay
  connect(t, &QTimer::timeout, this, [this, t, rule, data = std::string(block), source] {
    // No longer pending; its source's parent goes with its last timer.
    QObject* parent = t->parent();
    t->setParent(nullptr);
    t->deleteLater();
    --m_nPending;
    if (parent && parent->children().isEmpty()) {
      m_timers.remove(source);
      delete parent;
    }
    Answer(rule, data, source);
  });
  t->start(rule.delayMs);
}

void CReplyEngine::CancelAll() {
  const QHash<SockSource, QObject*> groups = std::exchange(m_timers, {});
  m_nPending = 0;
  for (QObject* g : groups) delete g;  // and its timers
}

void CReplyEngine::Cancel(SockSource source) {
  QObject* const g = m_timers.take(source);
  if (!g) return;
  m_nPending -= static_cast<int>(g->children().size());
  delete g;
}

void CReplyEngine::Answer(const reply::Rule& rule, const std::string& block, SockSource source) {
  if (rule.replyKind == reply::ReplyKind::Echo) {
    emit replyDue(block, rule.matchHex, source);
    return;
  }
  const std::string text = reply::ExpandPlaceholders(rule.reply, rule.replyHex, NextPlaceholders());
  const std::optional<reply::Payload> p = reply::MakePayload(text, rule.replyHex, rule.replyCrc, m_codePage());
  if (!p) return;  // the dialog refuses such a reply; a hand-edited file may still hold one
  emit replyDue(p->bytes, rule.replyHex, source);
}
