#pragma once
// The receive area of a page (control 1000): the widget, the received blocks
// not yet written into it, its member-form length and its scrollback.
//
// The area is never touched once per block. Blocks gather in a pending
// buffer and are written once a frame (a flood writes them out in bounded
// slices, still far fewer than its blocks); the automatic clearing is
// decided on the length the area would have, so blocks that a clearing
// wipes are never laid out. Whatever reads or changes the area writes the
// pending blocks out first, so the user sees exactly what appending block by
// block gives.
//
// Each block is one paragraph of the widget (page/areatext.h): the pending
// buffer holds the blocks in widget form and their member-form length, so
// the area's length is kept by addition.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/codec/codepage.h"
#include "page/areatext.h"

class QEvent;
class QPlainTextEdit;
class QTimerEvent;
class QWidget;

class CRecvArea : public QObject {
  Q_OBJECT
 public:
  // The widget is made as a child of `page`.
  explicit CRecvArea(QWidget* page);
  ~CRecvArea() override;

  QPlainTextEdit* Widget() const { return m_edit; }

  // A received block of the first `n` bytes at `data`, as hex pairs or as
  // text. With `autoClear` the area is emptied first once it holds 30000
  // bytes or more. A `source` label names the block's sender (areatext).
  void AppendReceived(const char* data, qsizetype n, bool hex, bool autoClear, QByteArrayView source = {});
  // The echo of the first `n` bytes at `data` that went on the wire, shaped
  // as a received block of them (hex pairs or text), `target` naming the one
  // client or sender they went to, at the area's caret (or replacing the
  // area when the automatic clearing is due). At the end (the caret there or
  // owed there) and while paused it waits with the received blocks;
  // elsewhere the pending blocks are written out first and the echo at once.
  void AppendEcho(const char* data, qsizetype n, bool hex, bool autoClear, QByteArrayView target = {});
  // "显示控制字符": blocks shaped from now on show their text whole, every
  // byte that is no text escaped as the log writes it; off, the described
  // display. Blocks already shaped stay as they are.
  void SetShowControls(bool on) { m_bShowControls = on; }
  bool ShowControls() const { return m_bShowControls; }
  // Bytes (widget form) waiting to be written into the widget; 0 while
  // paused, when nothing is written until the pause ends.
  qsizetype PendingBytes() const { return m_bPaused ? 0 : m_pending.size(); }
  // Empties the area; blocks still pending are dropped with it.
  void Clear();
  // Writes out the pending blocks now (otherwise once per frame).
  void Flush();

  // The area's text in member form, flushed. While the area is unchanged
  // this is the same shared copy, so reading it again costs nothing.
  QString Text();
  // Replaces the area's text with member-form `text`. Blocks still pending
  // arrived after it and land after it.
  void SetText(const QString& text);
  // The code page of received text and of lengths (UTF-8 until set). A
  // change applies to what comes next; the area's text stays as it is.
  void SetCodePage(CodePage cp);
  CodePage GetCodePage() const { return m_cp; }
  // The endpoint's byte stream ended: a character waiting for its last
  // bytes is forgotten.
  void ResetDecoder() { m_decoder.Reset(); }

  // The member-form length (the code page's bytes, CR LF as 2), flushed.
  qsizetype Length();

  // True while the area follows what arrives: its view at the end and no
  // selection held.
  bool Following();
  void FollowEnd();  // caret to the end, scrolled into view

  // Sees every block as it is shaped, received (`received`) and echoed
  // alike, whatever the area does with it afterwards (a clearing, the
  // scrollback): widget form (UTF-8, stamp, marker, text or hex, the data's
  // line breaks as U+2028, '\n' at the end), its text always with every
  // byte kept (logtext::EscapeText), whether the area shows it so or not.
  // Empty: no block is looked at.
  using BlockTap = std::function<void(QByteArrayView block, bool received)>;
  void SetBlockTap(BlockTap tap) { m_tap = std::move(tap); }
  bool HasBlockTap() const { return static_cast<bool>(m_tap); }

  // Cuts a member text for the area to the scrollback, oldest part first:
  // at a pair boundary for hex text (`hexPairs`), else at a line.
  static void CapText(QString& memberText, bool hexPairs);

  // "暂停显示": while paused the widget does not change; blocks still go
  // through the tap and wait, bounded by the scrollback (the oldest go
  // first), until the pause ends, when they are written out at once.
  void SetPaused(bool paused);
  bool Paused() const { return m_bPaused; }
  // Blocks shaped since the pause began (for the page's status).
  int BlocksWhilePaused() const { return m_nPausedBlocks; }

 signals:
  // Pending blocks were written out or dropped (or there were none to write).
  void flushed();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void timerEvent(QTimerEvent* e) override;

 private:
  BlockTap m_tap;
  QByteArray m_tapBlock;  // the tap's escaped form of a text block, reused
  bool m_bShowControls = false;
  void Tap(QByteArrayView block, qsizetype dataAt, const char* data, qsizetype n, bool hex, bool received);
  // Drops the oldest blocks past the scrollback; gives the characters and
  // the view lines removed from the start.
  struct Trimmed {
    int chars = 0;
    int lines = 0;
  };
  // The user's caret, selection and view, kept across a write at the end.
  struct UserView {
    int anchor = 0;
    int position = 0;
    int top = 0;
  };

  void EnsureHooks();
  qsizetype AreaLength();
  void ResetPending();
  void DiscardPending();
  Trimmed TrimScrollback();
  UserView SaveUserView() const;
  void RestoreUserView(const UserView& view, bool caret, const Trimmed& trimmed);

  QPlainTextEdit* m_edit = nullptr;
  CodePage m_cp = CodePage::Utf8;
  TextDecoder m_decoder{CodePage::Utf8};  // the endpoint's stream (GB18030 pages)

  // Received blocks not yet written into the area, in widget form (UTF-8;
  // U+2028 inside a block, '\n' ending it), and their member-form length.
  QByteArray m_pending;
  qsizetype m_nPendingLen = 0;
  int m_nPendingBlocks = 0;
  // Pending blocks whose line breaks are not all CR LF: (block, codes).
  areatext::BreakRecords m_pendingBreaks;
  // The pending blocks replace the area's text (an automatic clearing is
  // due) instead of following it.
  bool m_bPendingReplace = false;
  std::int64_t m_nPendingSince = 0;  // monotonic ms of the oldest pending block
  int m_nFlushTimerId = 0;           // timer of the pending flush, 0 when idle
  QString m_flushText;               // the decoding buffer of a write, reused

  // Member-form length of the area itself (pending excluded). Kept by our own
  // writes; a user edit marks it dirty and it is recounted once on next use.
  qsizetype m_nLen = 0;
  bool m_bLenDirty = true;

  // The one change tracker: every change of the document, ours or the
  // user's, counts; Text() reads the document again only after one.
  quint64 m_nChanges = 0;
  quint64 m_nChangesRead = ~quint64{0};
  QString m_text;  // the member-form text as Text() last gave it
  bool m_bWriting = false;  // the document's changes are ours

  bool m_bHooked = false;  // undo off and input flush installed
  // Blocks were written while the user read elsewhere in the area: the
  // caret stayed with the user, but an echo lands at the end, where the
  // blocks would have put the caret.
  bool m_bCaretOwed = false;
  bool m_bFollows = true;  // the last judgement, for a hidden area

  bool m_bPaused = false;
  int m_nPausedBlocks = 0;
  // While paused: the pending blocks' count and bytes are kept within the
  // scrollback; the flush timer only reports the counts.
  void CapPausedPending();
  void AfterPendingBlock();
  bool EchoAtEnd() const;
};
