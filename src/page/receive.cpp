// The receive path: every WM_SOCK_DATA message becomes one block in the
// receive area (timestamp, "收→◆", data as text or hex, CR LF).
//
// The area is never touched once per block. Blocks gather in m_recvPending
// and are written once a frame (a flood writes them out in bounded slices,
// still far fewer than its blocks); the automatic clearing is decided
// on the length the area would have, so blocks that a clearing wipes are
// never laid out. Whatever reads or changes the area writes the pending
// blocks out first, so the user sees exactly what appending block by block
// gives.
//
// Each block is one paragraph of the widget: the line breaks inside its
// data are line separators (U+2028), which show and read back (member form,
// CR LF) as the same line breaks, but cost the widget one paragraph per
// block instead of one per line. The pending buffer holds the blocks in that
// widget form (UTF-8, '\n' ending each block) and m_nRecvPendingLen their
// member-form length, so the area's length is kept by addition.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimerEvent>
#include <cstring>
#include <ctime>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "overview/outputwnd.h"
#include "page/areatext.h"
#include "core/codec/hex.h"
#include "core/codec/timestamp.h"
#include "page/pagehost.h"
#include "page/zarnview.h"

namespace {

constexpr qsizetype kAutoClearLength = 30000;  // member-form bytes
// Scrollback (characters of the widget). Past the cap the oldest whole
// blocks go, down to the keep mark. Each trim makes the widget compact its
// whole text once, so the mark is far below the cap: trims are rare and their
// cost per character small.
constexpr int kRecvCapChars = 4'000'000;
constexpr int kRecvKeepChars = kRecvCapChars / 2;
// Under a flood the frame timer may come late: a block that finds the
// pending ones a frame old writes them out itself. The bounds keep one
// write short whatever the rate; each write also lays out the newest
// blocks, so the bound counts blocks (long hex blocks make longer writes).
constexpr int kPendingFlushBlocks = 128;
constexpr qsizetype kPendingFlushBytes = 2 * 1024 * 1024;
constexpr int kFrameMs = 16;

constexpr char kRecvMarker[] = "收→◆";
constexpr char kSendMarker[] = "发→◇";

COutputWnd* Overview() {
  CPageHost* host = GetPageHost();
  return host ? host->Overview() : nullptr;
}

// The current local time as GetTimeStamp formats it. The part up to the
// seconds is formatted once per second.
void AppendTimeStamp(QByteArray& out) {
  static time_t s_sec = -1;
  static char s_prefix[64];
  static qsizetype s_len = 0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != s_sec) {
    const LocalTime t = LocalTimeAt(ts.tv_sec, 0);
    const std::string whole = FormatTimeStamp(t);  // "...:SS.000]"
    s_len = static_cast<qsizetype>(whole.size()) - 4;
    if (s_len < 0 || s_len > static_cast<qsizetype>(sizeof s_prefix)) s_len = 0;
    std::memcpy(s_prefix, whole.data(), static_cast<std::size_t>(s_len));
    s_sec = ts.tv_sec;
  }
  const long ms = ts.tv_nsec / 1000000;
  const char tail[4] = {static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                        static_cast<char>('0' + ms % 10), ']'};
  out.append(s_prefix, s_len);
  out.append(tail, 4);
}

// Member-form length of raw widget text (paragraph and line separators as
// CR LF).
qsizetype MemberLength(QStringView s) {
  qsizetype n = 0;
  const qsizetype size = s.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t u = s[i].unicode();
    if (u < 0x80) {
      n += 1;
    } else if (u == 0x2029 || u == 0x2028) {
      n += 2;
    } else if (u < 0x800) {
      n += 2;
    } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(s[i + 1].unicode())) {
      n += 4;
      ++i;
    } else if (QChar::isSurrogate(u)) {
      n += 1;  // an unpaired half is written as '?'
    } else {
      n += 3;
    }
  }
  return n;
}

constexpr char kLineSep[] = "\xE2\x80\xA8";  // U+2028 in UTF-8

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Plain ASCII, the common case. Returns the member-form length appended
// (every break as its own bytes), or -1 (and nothing appended) when a byte
// is not ASCII. The codes of the breaks go to `codes` once one of them is
// not CR LF (a block of CR LF only needs no record).
qsizetype AppendAsciiText(QByteArray& out, const char* p, qsizetype n, std::string* codes) {
  const qsizetype start = out.size();
  const std::size_t codesStart = codes->size();
  out.resize(start + 3 * n);  // every byte a line break at worst
  char* const begin = out.data() + start;
  char* o = begin;
  qsizetype breaks = 0;
  qsizetype breakBytes = 0;
  bool recording = false;
  qsizetype i = 0;
  while (i < n) {
    // Up to the next CR, LF or non-ASCII byte, 16 bytes at a time.
    qsizetype run = i;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (run + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
      const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), v));
      if (hits) {
        run += __builtin_ctz(static_cast<unsigned>(hits));
        break;
      }
      run += 16;
    }
#endif
    while (run < n) {
      const unsigned char c = static_cast<unsigned char>(p[run]);
      if (c == '\r' || c == '\n' || c >= 0x80) break;
      ++run;
    }
    std::memcpy(o, p + i, static_cast<std::size_t>(run - i));
    o += run - i;
    i = run;
    if (i == n) break;
    const char c = p[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.truncate(start);
      codes->resize(codesStart);
      return -1;
    }
    o[0] = kLineSep[0];
    o[1] = kLineSep[1];
    o[2] = kLineSep[2];
    o += 3;
    ++breaks;
    if (c == '\r' && i + 1 < n && p[i + 1] == '\n') {
      if (recording) codes->push_back(areatext::kCrLf);
      breakBytes += 2;
      ++i;
    } else {
      if (!recording) {
        codes->append(static_cast<std::size_t>(breaks - 1), areatext::kCrLf);
        recording = true;
      }
      codes->push_back(c == '\r' ? 'r' : 'n');
      breakBytes += 1;
    }
    ++i;
  }
  out.truncate(start + (o - begin));
  return (o - begin) - 3 * breaks + breakBytes;
}

// Appends `n` bytes of data text in widget form: valid UTF-8 (invalid
// sequences decoded as the widget decodes them), every line break (CR LF, a
// lone CR or LF, the Unicode separators) one U+2028 whose code goes to
// `codes`. Returns the member-form length appended.
qsizetype AppendDisplayText(QByteArray& out, const char* p, qsizetype n, std::string* codes) {
  const qsizetype ascii = AppendAsciiText(out, p, n, codes);
  if (ascii >= 0) return ascii;
  // Decoded as inside its block: a BOM is a character like any other, and
  // a sequence cut short is read as one followed by the block's line break.
  QStringDecoder dec(QStringConverter::Utf8,
                     QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QByteArray bytes(p, n);
  bytes.append('\n');
  QString s = dec.decode(bytes);
  s.chop(1);
  QString t;
  t.reserve(s.size() + 16);
  qsizetype adjust = 0;  // MemberLength counts a separator as 2
  for (qsizetype i = 0; i < s.size(); ++i) {
    qsizetype chars = 0;
    const char code = areatext::BreakAt(s, i, &chars);
    if (code) {
      t.append(QChar(QChar::LineSeparator));
      codes->push_back(code);
      adjust += areatext::BreakBytes(code) - 2;
      i += chars - 1;
    } else {
      t.append(s.at(i));
    }
  }
  out.append(t.toUtf8());
  return MemberLength(t) + adjust;
}

}  // namespace

void CZarnView::EnsureRecvHooks() {
  if (m_bRecvHooked || !m_editRecv) return;
  m_bRecvHooked = true;
  QTextDocument* doc = m_editRecv->document();
  // The area is a log: an undo history would keep every byte ever shown.
  doc->setUndoRedoEnabled(false);
  connect(doc, &QTextDocument::contentsChange, this, [this](int, int, int) {
    if (!m_bRecvWriting) m_bRecvLenDirty = true;
  });
  // Input into the area lands after the blocks that arrived before it.
  m_editRecv->installEventFilter(this);
  m_editRecv->viewport()->installEventFilter(this);
}

qsizetype CZarnView::RecvAreaLength() {
  // A length counted before the change tracking exists would miss later edits.
  EnsureRecvHooks();
  if (m_bRecvLenDirty && m_editRecv) {
    const QTextDocument* doc = m_editRecv->document();
    m_nRecvLen = MemberLength(doc->toRawText()) + areatext::RecordedLengthAdjust(doc);
    m_bRecvLenDirty = false;
  }
  return m_nRecvLen;
}

LRESULT CZarnView::OnSockData(WPARAM n, const QByteArray& block) {
  if (!m_editRecv) return 0;
  EnsureRecvHooks();
  const qsizetype len = n < static_cast<WPARAM>(block.size()) ? static_cast<qsizetype>(n) : block.size();

  // Only the two check boxes this path needs; never the areas.
  m_bHexDisplay = m_checkHexDisplay->isChecked();
  m_bAutoClear = m_checkAutoClear->isChecked();

  m_nRecvBytes += static_cast<std::uint64_t>(len);
  m_bRecvRowStale = true;

  if (m_bAutoClear) {
    const qsizetype wouldHave = (m_bRecvPendingReplace ? 0 : RecvAreaLength()) + m_nRecvPendingLen;
    if (wouldHave >= kAutoClearLength) {
      m_recvPending.truncate(0);
      m_nRecvPendingLen = 0;
      m_nRecvPendingBlocks = 0;
      m_recvPendingBreaks.clear();
      m_bRecvPendingReplace = true;
    }
  }

  const qsizetype start = m_recvPending.size();
  AppendTimeStamp(m_recvPending);
  m_recvPending.append(kRecvMarker, sizeof kRecvMarker - 1);
  qsizetype memberLen = m_recvPending.size() - start;
  if (m_bHexDisplay) {
    const std::string hex = FormatHex(std::string_view(block.constData(), static_cast<std::size_t>(len)));
    m_recvPending.append(hex.data(), static_cast<qsizetype>(hex.size()));
    memberLen += static_cast<qsizetype>(hex.size());
  } else {
    // The text ends at the first zero byte; the rest is not shown.
    const void* zero = std::memchr(block.constData(), 0, static_cast<std::size_t>(len));
    const qsizetype textLen = zero ? static_cast<const char*>(zero) - block.constData() : len;
    std::string codes;
    memberLen += AppendDisplayText(m_recvPending, block.constData(), textLen, &codes);
    if (areatext::NeedsRecord(codes)) m_recvPendingBreaks.emplace_back(m_nRecvPendingBlocks, std::move(codes));
  }
  m_recvPending.append('\n');  // the block's CR LF: its paragraph ends
  m_nRecvPendingLen += memberLen + 2;

  ++m_nRecvPendingBlocks;
  const std::int64_t now = MonotonicMs();
  if (!m_nRecvFlushTimerId) {
    m_nRecvPendingSince = now;
    m_nRecvFlushTimerId = startTimer(kFrameMs, Qt::PreciseTimer);
  } else if (now - m_nRecvPendingSince >= kFrameMs || m_nRecvPendingBlocks >= kPendingFlushBlocks ||
             m_recvPending.size() >= kPendingFlushBytes) {
    FlushReceive();
  }
  return 0;
}

void CZarnView::timerEvent(QTimerEvent* e) {
  if (e->timerId() == m_nRecvFlushTimerId && m_nRecvFlushTimerId) {
    FlushReceive();
    return;
  }
  QWidget::timerEvent(e);
}

void CZarnView::FlushReceive() {
  if (m_nRecvFlushTimerId) {
    killTimer(m_nRecvFlushTimerId);
    m_nRecvFlushTimerId = 0;
  }
  if (m_recvPending.isEmpty() && !m_bRecvPendingReplace) {
    if (m_bRecvRowStale) UpdateRecvRow();
    return;
  }
  if (!m_editRecv) {
    DiscardPendingReceive();
    return;
  }
  EnsureRecvHooks();
  const bool follow = RecvFollowing();
  const UserView view = SaveUserView();

  QTextDocument* doc = m_editRecv->document();
  QTextCursor c(doc);
  const bool replace = m_bRecvPendingReplace;
  if (replace) {
    c.select(QTextCursor::Document);
    m_nRecvLen = m_nRecvPendingLen;
    m_bRecvLenDirty = false;
  } else {
    c.movePosition(QTextCursor::End);
    if (!m_bRecvLenDirty) m_nRecvLen += m_nRecvPendingLen;
  }
  const int start = replace ? 0 : c.position();
  // Decoded into a buffer kept between writes: a fresh multi-megabyte
  // string per write would cost page faults every time.
  m_recvFlushText.resize(m_recvPending.size());  // UTF-16 needs no more units than UTF-8 has bytes
  QStringDecoder dec(QStringConverter::Utf8,
                     QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  const QChar* end = dec.appendToBuffer(m_recvFlushText.data(), m_recvPending);
  m_recvFlushText.truncate(end - m_recvFlushText.constData());
  m_bRecvWriting = true;
  c.insertText(m_recvFlushText);
  areatext::ApplyRecords(doc, doc->findBlock(start).blockNumber(), m_recvPendingBreaks);
  m_bRecvWriting = false;
  m_recvPending.truncate(0);
  m_nRecvPendingLen = 0;
  m_nRecvPendingBlocks = 0;
  m_recvPendingBreaks.clear();
  m_bRecvPendingReplace = false;
  ++m_nRecvRevision;
  const Trimmed trimmed = TrimRecvScrollback();

  if (follow) {
    FollowRecvEnd();
  } else {
    // The user reads or selects elsewhere: the view and the selection stay.
    RestoreUserView(view, !replace, trimmed);
    m_bRecvCaretOwed = true;
  }
  UpdateRecvRow();
}

void CZarnView::FollowRecvEnd() {
  // Caret at the end, scrolled into view, as after every received block.
  // A caret that was at the end moved along with the write; setting it
  // again would lay out the text it passed over.
  QTextCursor caret = m_editRecv->textCursor();
  if (caret.hasSelection() || !caret.atEnd()) {
    caret.movePosition(QTextCursor::End);
    m_editRecv->setTextCursor(caret);
  }
  m_editRecv->ensureCursorVisible();
  m_bRecvCaretOwed = false;
}

void CZarnView::NoteRecvInput(QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      m_bRecvCaretOwed = false;
      break;
    default:
      break;
  }
}

bool CZarnView::RecvFollowing() {
  if (m_editRecv->textCursor().hasSelection()) return false;
  // A hidden area has no view to judge by: it keeps what it last did.
  if (!m_editRecv->isVisible()) return m_bRecvFollows;
  // The last line in view. The caret on the empty line after the last
  // block, scrolled into view, leaves the bar one line short of its end.
  const QScrollBar* sb = m_editRecv->verticalScrollBar();
  m_bRecvFollows = sb->value() >= sb->maximum() - 1;
  return m_bRecvFollows;
}

CZarnView::UserView CZarnView::SaveUserView() const {
  const QTextCursor c = m_editRecv->textCursor();
  return {c.anchor(), c.position(), m_editRecv->verticalScrollBar()->value()};
}

void CZarnView::RestoreUserView(const UserView& view, bool caret, const Trimmed& trimmed) {
  if (caret) {
    // Text written at the end pushes a caret or selection end that sat
    // there; the trim pulls every position back.
    const int anchor = std::max(0, view.anchor - trimmed.chars);
    const int position = std::max(0, view.position - trimmed.chars);
    QTextCursor now = m_editRecv->textCursor();
    if (now.anchor() != anchor || now.position() != position) {
      now.setPosition(anchor);
      now.setPosition(position, QTextCursor::KeepAnchor);
      m_editRecv->setTextCursor(now);
    }
  }
  m_editRecv->verticalScrollBar()->setValue(std::max(0, view.top - trimmed.lines));
}

void CZarnView::UpdateRecvRow() {
  m_bRecvRowStale = false;
  if (COutputWnd* ov = Overview()) ov->SetRowRecvCount(m_nPageId, m_nRecvBytes);
}

CZarnView::Trimmed CZarnView::TrimRecvScrollback() {
  QTextDocument* doc = m_editRecv->document();
  const int chars = doc->characterCount() - 1;  // without the closing separator
  if (chars <= kRecvCapChars) return {};
  int cut = chars - kRecvKeepChars;
  const QTextBlock b = doc->findBlock(cut);
  if (b.isValid() && b.position() != cut && b.next().isValid()) {
    cut = b.next().position();  // whole lines only
  } else if (QChar(doc->characterAt(cut - 1)).isHighSurrogate()) {
    ++cut;  // one line longer than the keep mark: never split a character
  }
  Trimmed trimmed;
  trimmed.chars = cut;
  trimmed.lines = doc->findBlock(cut).firstLineNumber();
  if (!m_bRecvLenDirty) {
    // Block by block: no copy of the whole removed text.
    qsizetype removed = 0;
    QTextBlock k = doc->begin();
    for (; k.isValid() && k.position() + k.length() <= cut; k = k.next())
      removed += MemberLength(k.text()) + areatext::RecordedLengthAdjust(k) + 2;  // its text and its line break
    if (k.isValid() && k.position() < cut) {
      // Part of a block: its record no longer matches what is left of it.
      removed += MemberLength(k.text().left(cut - k.position()));
      m_bRecvLenDirty = true;
    }
    m_nRecvLen -= removed;
  }
  QTextCursor c(doc);
  c.setPosition(cut, QTextCursor::KeepAnchor);
  m_bRecvWriting = true;
  c.removeSelectedText();
  m_bRecvWriting = false;
  ++m_nRecvRevision;
  return trimmed;
}

void CZarnView::CapRecvText(QString& text, bool hexPairs) {
  // Member form has two characters per line break where the widget has
  // one, so this keeps a little less than the widget could.
  if (text.size() <= kRecvCapChars) return;
  qsizetype start = text.size() - kRecvKeepChars;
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

void CZarnView::DiscardPendingReceive() {
  if (m_nRecvFlushTimerId) {
    killTimer(m_nRecvFlushTimerId);
    m_nRecvFlushTimerId = 0;
  }
  m_recvPending.truncate(0);
  m_nRecvPendingLen = 0;
  m_nRecvPendingBlocks = 0;
  m_recvPendingBreaks.clear();
  m_bRecvPendingReplace = false;
  if (m_bRecvRowStale) UpdateRecvRow();
}

void CZarnView::ClearRecvArea() {
  // Blocks still pending would be wiped by the clearing anyway.
  DiscardPendingReceive();
  if (!m_editRecv) return;
  EnsureRecvHooks();
  QTextCursor c(m_editRecv->document());
  c.select(QTextCursor::Document);
  m_bRecvWriting = true;
  c.removeSelectedText();
  m_bRecvWriting = false;
  m_nRecvLen = 0;
  m_bRecvLenDirty = false;
  m_bRecvCaretOwed = false;
  ++m_nRecvRevision;
}

void CZarnView::WriteEchoBlock(const QByteArray& echoText) {
  FlushReceive();
  if (!m_editRecv) return;
  EnsureRecvHooks();
  QByteArray block;
  block.reserve(echoText.size() + 64);
  const std::string stamp = GetTimeStamp();
  block.append(stamp.data(), static_cast<qsizetype>(stamp.size()));
  block.append(kSendMarker, sizeof kSendMarker - 1);
  qsizetype memberLen = block.size();
  std::string codes;
  memberLen += AppendDisplayText(block, echoText.constData(), echoText.size(), &codes);
  block.append('\n');
  memberLen += 2;

  const bool follow = RecvFollowing();
  const UserView view = SaveUserView();
  // Where the receive area's caret (or selection) is: after a received
  // block that is the end of the text, also when the blocks were written
  // while the user read elsewhere.
  QTextDocument* doc = m_editRecv->document();
  QTextCursor c = m_editRecv->textCursor();
  if (m_bRecvCaretOwed) {
    c = QTextCursor(doc);
    c.movePosition(QTextCursor::End);
  }
  const bool replace = m_bAutoClear && RecvAreaLength() >= kAutoClearLength;
  if (replace) {
    c.select(QTextCursor::Document);
    m_nRecvLen = memberLen;
    m_bRecvLenDirty = false;
  } else if (c.hasSelection()) {
    m_bRecvLenDirty = true;  // the replaced text's breaks may be recorded ones
  } else if (!m_bRecvLenDirty) {
    m_nRecvLen += memberLen;
  }
  const int start = c.selectionStart();
  m_bRecvWriting = true;
  c.insertText(QString::fromUtf8(block));
  areatext::RecordBreaks(doc->findBlock(start), codes);
  m_bRecvWriting = false;
  ++m_nRecvRevision;
  if (follow || !m_bRecvCaretOwed) m_editRecv->setTextCursor(c);
  const Trimmed trimmed = TrimRecvScrollback();
  if (follow) {
    m_editRecv->ensureCursorVisible();
    m_bRecvCaretOwed = false;
  } else {
    // The caret follows the echo as it always does, but the view stays; an echo
    // at the end leaves the user's selection alone.
    RestoreUserView(view, m_bRecvCaretOwed && !replace, trimmed);
  }
}

QString CZarnView::RecvText() {
  FlushReceive();
  if (!m_editRecv) return {};
  return areatext::MemberText(m_editRecv->document());
}

qsizetype CZarnView::RecvLength() {
  FlushReceive();
  return RecvAreaLength();
}

void CZarnView::OnBnClickedClearRecv() { ClearRecvArea(); }

void CZarnView::ResetCounters() {
  m_nRecvBytes = 0;
  m_nSentBytes = 0;
  m_bRecvRowStale = false;
  ClearRecvArea();
  if (COutputWnd* ov = Overview()) {
    ov->SetRowSendCount(m_nPageId, 0);
    ov->SetRowRecvCount(m_nPageId, 0);
  }
}

void CZarnView::OnClearCurrent() { ResetCounters(); }
