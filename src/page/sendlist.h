#pragma once
// The page's "发送列表" pane: a button per ready message (a click sends it),
// the sequence of all messages with its repeat box, and the way to the
// editing dialog. It shows and asks; the page owns the list and sends.

#include <QWidget>
#include <vector>

#include "reply/replyrules.h"

class QCheckBox;
class QPushButton;
class QGridLayout;
class QVBoxLayout;
class QLabel;

// Control ids inside the pane.
enum : int {
  IDC_MSG_EDIT = 1053, IDC_MSG_SEQUENCE = 1054, IDC_MSG_STOP = 1055, IDC_MSG_REPEAT = 1056, IDC_MSG_BUTTON = 1057,
};

class CSendListPane : public QWidget {
  Q_OBJECT
 public:
  explicit CSendListPane(QWidget* parent);

  void SetMessages(const std::vector<reply::Message>& messages);
  void SetSequenceRunning(bool running);
  bool Repeat() const;
  // The button of message `index` (null past the list).
  QPushButton* MessageButton(int index) const;
  // "1 名称": the message's number (its shortcut for 1 to 9) and name.
  static QString Caption(int index, const reply::Message& message);

 protected:
  // The controls' row folds into two when the pane is narrow.
  void resizeEvent(QResizeEvent* e) override;

 signals:
  void sendRequested(int index);
  void editRequested();
  void sequenceRequested(bool repeat);
  void stopRequested();

 private:
  void ArrangeControls(bool twoRows);
  QVBoxLayout* m_buttons = nullptr;
  QGridLayout* m_controls = nullptr;
  std::vector<QWidget*> m_controlOrder;
  bool m_bTwoRows = false;
  int m_nOneRowWidth = 0;
  QLabel* m_empty = nullptr;
  std::vector<QPushButton*> m_msgButtons;
  QPushButton* m_btnSequence = nullptr;
  QPushButton* m_btnStop = nullptr;
  QCheckBox* m_checkRepeat = nullptr;
};
