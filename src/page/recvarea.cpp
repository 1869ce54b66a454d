#include "page/recvarea.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimerEvent>
#include <algorithm>
#include <ctime>

#include "core/log/logtext.h"
#include "page/areadoc.h"

namespace {

constexpr qsizetype kAutoClearLength = 30000;  // member-form bytes
// Scrollback (characters of the widget). Past the cap the oldest whole
// blocks go, down to the keep mark. Each trim makes the widget compact its
// whole text once, so the mark is far below the cap: trims are rare and their
// cost per character small.
constexpr int kCapChars = 4'000'000;
constexpr int kKeepChars = kCapChars / 2;
// Under a flood the frame timer may come late: a block that finds the
// pending ones a frame old writes them out itself. The bounds keep one
// write short whatever the rate. Each write has a fixed cost besides its
// length (the newest block laid out for the caret, the widget's size
// bookkeeping, the repaint that follows), so under a flood fewer, longer
// writes drain faster. No wider: while the area writes, no socket is read,
// and a burst of datagrams must not outrun the kernel's buffer meanwhile.
constexpr int kPendingFlushBlocks = 512;
constexpr qsizetype kPendingFlushBytes = 2 * 1024 * 1024;
constexpr int kFrameMs = 16;

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

CRecvArea::CRecvArea(QWidget* page) : m_edit(new QPlainTextEdit(page)) {
  m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_edit->setTabChangesFocus(true);
  connect(m_edit->document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
    if (m_bWriting) return;
    ++m_nChanges;
    m_bLenDirty = true;
  });
}

CRecvArea::~CRecvArea() {
  // The widget outlives this object by a moment (it goes with the page).
  m_edit->removeEventFilter(this);
  m_edit->viewport()->removeEventFilter(this);
  m_edit->document()->disconnect(this);
}

void CRecvArea::EnsureHooks() {
  if (m_bHooked) return;
  m_bHooked = true;
  // The area is a log: an undo history would keep every byte ever shown.
  m_edit->document()->setUndoRedoEnabled(false);
  // Input into the area lands after the blocks that arrived before it.
  m_edit->installEventFilter(this);
  m_edit->viewport()->installEventFilter(this);
}

bool CRecvArea::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Drop:
    case QEvent::ContextMenu:
      // Input comes after the blocks that arrived before it.
      if (!m_pending.isEmpty() || m_bPendingReplace) Flush();
      break;
    default:
      break;
  }
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      m_bCaretOwed = false;  // the user places the caret
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, e);
}

qsizetype CRecvArea::AreaLength() {
  EnsureHooks();
  if (m_bLenDirty) {
    const QTextDocument* doc = m_edit->document();
    m_nLen = areatext::MemberLength(doc->toRawText(), m_cp) + areatext::RecordedLengthAdjust(doc, m_cp);
    m_bLenDirty = false;
  }
  return m_nLen;
}

void CRecvArea::ResetPending() {
  m_pending.truncate(0);
  m_nPendingLen = 0;
  m_nPendingBlocks = 0;
  m_pendingBreaks.clear();
  m_bPendingReplace = false;
}

void CRecvArea::AppendReceived(const char* data, qsizetype n, bool hex, bool autoClear, QByteArrayView source) {
  EnsureHooks();
  if (autoClear) {
    const qsizetype wouldHave = (m_bPendingReplace ? 0 : AreaLength()) + m_nPendingLen;
    if (wouldHave >= kAutoClearLength) {
      ResetPending();
      m_bPendingReplace = true;
    }
  }

  std::string codes;
  const qsizetype shapedFrom = m_pending.size();
  qsizetype dataAt = 0;
  m_nPendingLen +=
      areatext::AppendReceivedBlock(m_pending, data, n, hex, &codes, m_cp, &m_decoder, source, m_bShowControls, &dataAt);
  if (m_tap) Tap(QByteArrayView(m_pending).sliced(shapedFrom), dataAt, data, n, hex, true);
  if (areatext::NeedsRecord(codes)) m_pendingBreaks.emplace_back(m_nPendingBlocks, std::move(codes));
  ++m_nPendingBlocks;
  AfterPendingBlock();
}

void CRecvArea::AfterPendingBlock() {
  if (m_bPaused) {
    ++m_nPausedBlocks;
    CapPausedPending();
    // The timer's flush only reports, so the page's counts keep moving.
    if (!m_nFlushTimerId) m_nFlushTimerId = startTimer(kFrameMs, Qt::PreciseTimer);
    return;
  }
  const std::int64_t now = MonotonicMs();
  if (!m_nFlushTimerId) {
    m_nPendingSince = now;
    m_nFlushTimerId = startTimer(kFrameMs, Qt::PreciseTimer);
  } else if (now - m_nPendingSince >= kFrameMs || m_nPendingBlocks >= kPendingFlushBlocks ||
             m_pending.size() >= kPendingFlushBytes) {
    Flush();
  }
}

void CRecvArea::SetCodePage(CodePage cp) {
  if (cp == m_cp) return;
  m_cp = cp;
  m_decoder.SetCodePage(cp);
  m_bLenDirty = true;  // the same text counts other bytes
}

void CRecvArea::timerEvent(QTimerEvent* e) {
  if (e->timerId() == m_nFlushTimerId && m_nFlushTimerId) {
    Flush();
    return;
  }
  QObject::timerEvent(e);
}

void CRecvArea::Flush() {
  if (m_nFlushTimerId) {
    killTimer(m_nFlushTimerId);
    m_nFlushTimerId = 0;
  }
  if (m_bPaused || (m_pending.isEmpty() && !m_bPendingReplace)) {
    emit flushed();
    return;
  }
  EnsureHooks();
  const bool follow = Following();
  const UserView view = SaveUserView();

  QTextDocument* doc = m_edit->document();
  QTextCursor c(doc);
  const bool replace = m_bPendingReplace;
  if (replace) {
    c.select(QTextCursor::Document);
    m_nLen = m_nPendingLen;
    m_bLenDirty = false;
  } else {
    c.movePosition(QTextCursor::End);
    if (!m_bLenDirty) m_nLen += m_nPendingLen;
  }
  const int start = replace ? 0 : c.position();
  // Decoded into a buffer kept between writes: a fresh multi-megabyte
  // string per write would cost page faults every time.
  m_flushText.resize(m_pending.size());  // UTF-16 needs no more units than UTF-8 has bytes
  QStringDecoder dec(QStringConverter::Utf8,
                     QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  const QChar* end = dec.appendToBuffer(m_flushText.data(), m_pending);
  m_flushText.truncate(end - m_flushText.constData());
  m_bWriting = true;
  c.insertText(m_flushText);
  areatext::ApplyRecords(doc, doc->findBlock(start).blockNumber(), m_pendingBreaks);
  m_bWriting = false;
  ResetPending();
  ++m_nChanges;
  const Trimmed trimmed = TrimScrollback();

  if (follow) {
    FollowEnd();
  } else {
    // The user reads or selects elsewhere: the view and the selection stay.
    RestoreUserView(view, !replace, trimmed);
    m_bCaretOwed = true;
  }
  emit flushed();
}

void CRecvArea::FollowEnd() {
  // Caret at the end, scrolled into view, as after every received block.
  // A caret that was at the end moved along with the write; setting it
  // again would lay out the text it passed over.
  QTextCursor caret = m_edit->textCursor();
  if (caret.hasSelection() || !caret.atEnd()) {
    caret.movePosition(QTextCursor::End);
    m_edit->setTextCursor(caret);
  }
  m_edit->ensureCursorVisible();
  m_bCaretOwed = false;
}

bool CRecvArea::Following() {
  if (m_edit->textCursor().hasSelection()) return false;
  // A hidden area has no view to judge by: it keeps what it last did.
  if (!m_edit->isVisible()) return m_bFollows;
  // The last line in view. The caret on the empty line after the last
  // block, scrolled into view, leaves the bar one line short of its end.
  const QScrollBar* sb = m_edit->verticalScrollBar();
  m_bFollows = sb->value() >= sb->maximum() - 1;
  return m_bFollows;
}

CRecvArea::UserView CRecvArea::SaveUserView() const {
  const QTextCursor c = m_edit->textCursor();
  return {c.anchor(), c.position(), m_edit->verticalScrollBar()->value()};
}

void CRecvArea::RestoreUserView(const UserView& view, bool caret, const Trimmed& trimmed) {
  if (caret) {
    // Text written at the end pushes a caret or selection end that sat
    // there; the trim pulls every position back.
    const int anchor = std::max(0, view.anchor - trimmed.chars);
    const int position = std::max(0, view.position - trimmed.chars);
    QTextCursor now = m_edit->textCursor();
    if (now.anchor() != anchor || now.position() != position) {
      now.setPosition(anchor);
      now.setPosition(position, QTextCursor::KeepAnchor);
      m_edit->setTextCursor(now);
    }
  }
  m_edit->verticalScrollBar()->setValue(std::max(0, view.top - trimmed.lines));
}

CRecvArea::Trimmed CRecvArea::TrimScrollback() {
  QTextDocument* doc = m_edit->document();
  const int chars = doc->characterCount() - 1;  // without the closing separator
  if (chars <= kCapChars) return {};
  int cut = chars - kKeepChars;
  const QTextBlock b = doc->findBlock(cut);
  if (b.isValid() && b.position() != cut && b.next().isValid()) {
    cut = b.next().position();  // whole lines only
  } else if (QChar(doc->characterAt(cut - 1)).isHighSurrogate()) {
    ++cut;  // one line longer than the keep mark: never split a character
  }
  Trimmed trimmed;
  trimmed.chars = cut;
  trimmed.lines = doc->findBlock(cut).firstLineNumber();
  if (!m_bLenDirty) {
    // Block by block: no copy of the whole removed text.
    qsizetype removed = 0;
    QTextBlock k = doc->begin();
    for (; k.isValid() && k.position() + k.length() <= cut; k = k.next())
      removed += areatext::MemberLength(k.text(), m_cp) + areatext::RecordedLengthAdjust(k, m_cp) + 2;  // its text and its line break
    if (k.isValid() && k.position() < cut) {
      // Part of a block: its record no longer matches what is left of it.
      removed += areatext::MemberLength(k.text().left(cut - k.position()), m_cp);
      m_bLenDirty = true;
    }
    m_nLen -= removed;
  }
  QTextCursor c(doc);
  c.setPosition(cut, QTextCursor::KeepAnchor);
  m_bWriting = true;
  c.removeSelectedText();
  m_bWriting = false;
  ++m_nChanges;
  return trimmed;
}

void CRecvArea::CapText(QString& text, bool hexPairs) {
  // Member form has two characters per line break where the widget has
  // one, so this keeps a little less than the widget could.
  if (text.size() <= kCapChars) return;
  qsizetype start = text.size() - kKeepChars;
  if (hexPairs) {
    start += (3 - start % 3) % 3;  // "XX " triplets from the text's start
  } else {
    const qsizetype lf = text.indexOf(QLatin1Char('\n'), start - 1);
    if (lf >= 0 && lf + 1 < text.size())
      start = lf + 1;
    else if (text.at(start).isLowSurrogate())
      ++start;
  }
  text.remove(0, start);
}

void CRecvArea::DiscardPending() {
  if (m_nFlushTimerId) {
    killTimer(m_nFlushTimerId);
    m_nFlushTimerId = 0;
  }
  ResetPending();
  emit flushed();
}

void CRecvArea::Clear() {
  // Blocks still pending would be wiped by the clearing anyway.
  DiscardPending();
  EnsureHooks();
  QTextCursor c(m_edit->document());
  c.select(QTextCursor::Document);
  m_bWriting = true;
  c.removeSelectedText();
  m_bWriting = false;
  m_nLen = 0;
  m_bLenDirty = false;
  m_bCaretOwed = false;
  ++m_nChanges;
}

void CRecvArea::Tap(QByteArrayView block, qsizetype dataAt, const char* data, qsizetype n, bool hex, bool received) {
  // Hex pairs and escaped text hold every byte already, and so does plain
  // ASCII text; the described text stops at a zero byte and hides
  // controls, so the tap gets it escaped.
  if (hex || m_bShowControls || logtext::PlainAscii(std::string_view(data, static_cast<std::size_t>(n)))) {
    m_tap(block, received);
    return;
  }
  m_tapBlock.truncate(0);
  areatext::AppendRecordBlock(m_tapBlock, block.first(dataAt), data, n, m_cp);
  m_tap(QByteArrayView(m_tapBlock), received);
}

void CRecvArea::AppendEcho(const char* data, qsizetype n, bool hex, bool autoClear, QByteArrayView target) {
  if (m_bPaused || EchoAtEnd()) {
    // Waits with the received blocks, after them, like one of them: written
    // out at once, each echo would lay the area out again, and a page that
    // answers every block of a flood would hold the loop for seconds.
    EnsureHooks();
    if (autoClear && (m_bPendingReplace ? 0 : AreaLength()) + m_nPendingLen >= kAutoClearLength) {
      ResetPending();
      m_bPendingReplace = true;
    }
    std::string codes;
    const qsizetype shapedFrom = m_pending.size();
    qsizetype dataAt = 0;
    m_nPendingLen +=
        areatext::AppendEchoBlock(m_pending, data, n, hex, &codes, m_cp, target, m_bShowControls, &dataAt);
    if (m_tap) Tap(QByteArrayView(m_pending).sliced(shapedFrom), dataAt, data, n, hex, false);
    if (areatext::NeedsRecord(codes)) m_pendingBreaks.emplace_back(m_nPendingBlocks, std::move(codes));
    ++m_nPendingBlocks;
    AfterPendingBlock();
    return;
  }
  Flush();
  EnsureHooks();
  QByteArray block;
  block.reserve(3 * n + 64);
  std::string codes;
  qsizetype dataAt = 0;
  const qsizetype memberLen =
      areatext::AppendEchoBlock(block, data, n, hex, &codes, m_cp, target, m_bShowControls, &dataAt);
  if (m_tap) Tap(QByteArrayView(block), dataAt, data, n, hex, false);

  const bool follow = Following();
  const UserView view = SaveUserView();
  // Where the area's caret (or selection) is: after a received block that
  // is the end of the text, also when the blocks were written while the
  // user read elsewhere.
  QTextDocument* doc = m_edit->document();
  QTextCursor c = m_edit->textCursor();
  if (m_bCaretOwed) {
    c = QTextCursor(doc);
    c.movePosition(QTextCursor::End);
  }
  const bool replace = autoClear && AreaLength() >= kAutoClearLength;
  if (replace) {
    c.select(QTextCursor::Document);
    m_nLen = memberLen;
    m_bLenDirty = false;
  } else if (c.hasSelection()) {
    m_bLenDirty = true;  // the replaced text's breaks may be recorded ones
  } else if (!m_bLenDirty) {
    m_nLen += memberLen;
  }
  const int start = c.selectionStart();
  m_bWriting = true;
  c.insertText(QString::fromUtf8(block));
  areatext::RecordBreaks(doc->findBlock(start), codes);
  m_bWriting = false;
  ++m_nChanges;
  if (follow || !m_bCaretOwed) m_edit->setTextCursor(c);
  const Trimmed trimmed = TrimScrollback();
  if (follow) {
    m_edit->ensureCursorVisible();
    m_bCaretOwed = false;
  } else {
    // The caret follows the echo as it always does, but the view stays; an
    // echo at the end leaves the user's selection alone.
    RestoreUserView(view, m_bCaretOwed && !replace, trimmed);
  }
}

// The echo goes where the caret is; it is the end when the caret is owed
// to the end or sits there (pending blocks then go before it either way).
bool CRecvArea::EchoAtEnd() const {
  if (m_bCaretOwed) return true;
  const QTextCursor c = m_edit->textCursor();
  return !c.hasSelection() && c.atEnd();
}

QString CRecvArea::Text() {
  Flush();
  if (m_nChangesRead != m_nChanges) {
    m_text = areatext::MemberText(m_edit->document());
    m_nChangesRead = m_nChanges;
  }
  return m_text;
}

void CRecvArea::SetText(const QString& text) {
  m_bWriting = true;
  areatext::SetMemberText(m_edit, text);
  m_bWriting = false;
  m_bLenDirty = true;
  ++m_nChanges;
  m_text = text;
  m_nChangesRead = m_nChanges;
}

qsizetype CRecvArea::Length() {
  Flush();
  return AreaLength();
}

void CRecvArea::SetPaused(bool paused) {
  if (paused == m_bPaused) return;
  if (paused) Flush();  // what came before the pause is shown
  m_bPaused = paused;
  m_nPausedBlocks = 0;
  if (!paused) {
    Flush();
    FollowEnd();
  }
}

void CRecvArea::CapPausedPending() {
  // Past the scrollback the oldest waiting blocks go, down to the keep
  // mark; the area's own text is older still, so it goes on resume.
  if (m_pending.size() <= kCapChars) return;
  qsizetype cut = m_pending.indexOf('\n', m_pending.size() - kKeepChars);
  if (cut < 0 || cut + 1 >= m_pending.size()) return;
  ++cut;
  int removedBlocks = 0;
  for (qsizetype i = 0; i < cut; ++i)
    if (m_pending.at(i) == '\n') ++removedBlocks;
  // The removed blocks' member-form length: each '\n' stands for CR LF,
  // recorded breaks for their own codes.
  qsizetype removedLen = areatext::MemberLength(QString::fromUtf8(m_pending.constData(), cut), m_cp) + removedBlocks;
  areatext::BreakRecords kept;
  for (auto& [block, codes] : m_pendingBreaks) {
    if (block < removedBlocks)
      removedLen += areatext::CodesLengthAdjust(codes, m_cp);
    else
      kept.emplace_back(block - removedBlocks, std::move(codes));
  }
  m_pendingBreaks = std::move(kept);
  m_pending.remove(0, cut);
  m_nPendingLen -= removedLen;
  m_nPendingBlocks -= removedBlocks;
  m_bPendingReplace = true;
}

