#pragma once
// A page's ready messages (the send list) and their sequence (发送序列): the
// messages in order, each after its delay, once or again and again (循环).
// The sequencer decides what goes out and when; whoever binds it to the
// page sends it (sendDue), echoes and counts it, as the reply engine's
// replies. A step without a live peer on the page skips its message; the
// sequence goes on.
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/codepage.h"
#include "reply/replyrules.h"

class CPage;
class QTimer;

class CSendSequencer : public QObject {
  Q_OBJECT
 public:
  // `page` is asked whether it has a live peer at each step and must
  // outlive the sequencer. `codePage` gives the page's code page when a
  // message is made; `placeholders` the values of the next send, shared
  // with the page's replies ({{COUNTER}} counts both).
  CSendSequencer(const CPage& page, std::function<CodePage()> codePage,
                 std::function<reply::PlaceholderValues()> placeholders, QObject* parent = nullptr);
  ~CSendSequencer() override;

  const std::vector<reply::Message>& Messages() const { return m_messages; }
  // Replaces the list; a running sequence stops.
  void SetMessages(std::vector<reply::Message> messages);
  // The bytes of `m` as they would go now (placeholders filled, taking the
  // next placeholder values, CRC appended); none when its text is not
  // valid hex pairs.
  std::optional<std::string> MessageBytes(const reply::Message& m);

  // While `wait` says so, a due step waits and looks again a few
  // milliseconds later (the delays are least waits). Empty: never waits.
  void SetHoldBack(std::function<bool()> wait);

  // Starts the sequence from the first message after its delay (a running
  // one starts anew); with `repeat` it goes round until stopped. Nothing
  // starts without messages.
  void Start(bool repeat);
  void Stop();
  bool Running() const { return m_bRunning; }

 signals:
  // A message to send now to the page's peer: its bytes, given as hex
  // pairs (`hex`).
  void sendDue(const std::string& bytes, bool hex);
  // The sequence started, or stopped (at its end, by Stop or a new list).
  void runningChanged(bool running);

 private:
  void Step();
  const CPage& m_page;
  std::function<CodePage()> m_codePage;
  std::function<reply::PlaceholderValues()> m_placeholders;
  std::function<bool()> m_holdBack;
  std::vector<reply::Message> m_messages;
  QTimer* m_pTimer = nullptr;  // a child, made at the first start
  int m_nNext = 0;
  bool m_bRepeat = false;
  bool m_bRunning = false;
  unsigned m_nRun = 0;  // which start the timer serves
};
