#pragma once
// A page's reply rules at work: the first enabled rule that matches a
// received block answers it, at once or after its delay, to the source the
// block came from. Delayed replies wait under one parent per source, so a
// client that leaves cancels its own without a look at the others. The
// engine decides what to send; the page's view sends it (replyDue), echoes
// and counts it.
#include <QHash>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/codepage.h"
#include "net/sockevents.h"
#include "reply/replyrules.h"

// Pending delayed replies of a page at most; a flood that outruns a
// delayed rule loses the replies past this many.
constexpr int kMaxPendingReplies = 10000;

class CReplyEngine : public QObject {
  Q_OBJECT
 public:
  // `codePage` gives the page's code page when a block is matched or a
  // reply made.
  CReplyEngine(std::function<CodePage()> codePage, QObject* parent = nullptr);
  ~CReplyEngine() override;

  const std::vector<reply::Rule>& Rules() const { return m_rules; }
  // Replaces the rules (pending delayed replies keep theirs).
  void SetRules(std::vector<reply::Rule> rules);
  // Runs the rules over a received block from `source`. A page without
  // rules pays nothing.
  void OnBlock(std::string_view block, SockSource source);
  int Pending() const { return m_nPending; }
  void CancelAll();                 // the peer they were for is gone
  void Cancel(SockSource source);   // those for one client only
  // The placeholders' values of the next send ({{COUNTER}}: sends so far),
  // shared with the page's ready messages.
  reply::PlaceholderValues NextPlaceholders();

 signals:
  // A reply to send now to `source`: its bytes, given as hex pairs (`hex`).
  void replyDue(const std::string& bytes, bool hex, SockSource source);
  // Rule `rule` (0-based) ran out of its matching budget on a block.
  void ruleTimedOut(int rule);

 private:
  void Answer(const reply::Rule& rule, const std::string& block, SockSource source);
  std::function<CodePage()> m_codePage;
  std::vector<reply::Rule> m_rules;
  std::unique_ptr<reply::CMatcher> m_pMatcher;  // for m_matcherCp; null: rebuild
  CodePage m_matcherCp = CodePage::Utf8;
  std::uint64_t m_nPlaceholderCounter = 0;
  QHash<SockSource, QObject*> m_timers;  // a parent per source of pending replies
  int m_nPending = 0;
};
