/*
 * Builds a pane with a scrolling column of message buttons above a small grid of sequence
 * controls. The pane sends nothing itself: clicks leave as signals, and the owner answers through
 * SetMessages and SetSequenceRunning. Those two share one piece of state, the stop button's
 * enabled flag, which doubles as the record that a sequence is running. Resizing only rearranges
 * the control grid.
 */
#include "page/sendlist.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/ctrlid.h"

CSendListPane::CSendListPane(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setAccessibleName(QStringLiteral("发送列表"));
  auto* inner = new QWidget(scroll);
  m_buttons = new QVBoxLayout(inner);
  m_buttons->setContentsMargins(2, 2, 2, 2);
  m_buttons->setSpacing(1);
  m_empty = new QLabel(QStringLiteral("（无消息，点“编辑…”添加）"), inner);
  m_empty->setWordWrap(true);
  m_buttons->addWidget(m_empty);
  m_buttons->addStretch();
  scroll->setWidget(inner);
  outer->addWidget(scroll, 1);

  m_controls = new QGridLayout;
  m_controls->setSpacing(2);
  auto button = [this](int id, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    SetCtrlId(b, id, text);
    m_controlOrder.push_back(b);
    return b;
  };
  QPushButton* edit = button(IDC_MSG_EDIT, QStringLiteral("编辑…"));
  m_btnSequence = button(IDC_MSG_SEQUENCE, QStringLiteral("发送序列"));
  m_btnStop = button(IDC_MSG_STOP, QStringLiteral("停止"));
  m_btnStop->setEnabled(false);
  m_checkRepeat = new QCheckBox(QStringLiteral("循环"), this);
  SetCtrlId(m_checkRepeat, IDC_MSG_REPEAT, QStringLiteral("循环"));
  m_controlOrder.push_back(m_checkRepeat);
  // The width one row needs, 2 pixels of spacing counted per control; resizeEvent folds the row
  // below it. It is measured once, so a control added later must join m_controlOrder before this
  // loop.
  for (QWidget* w : m_controlOrder) m_nOneRowWidth += w->sizeHint().width() + 2;
  ArrangeControls(false);
  outer->addLayout(m_controls);

  connect(edit, &QPushButton::clicked, this, &CSendListPane::editRequested);
  // The repeat box is read at the click, so a later change to it does not alter the request
  // already emitted.
  connect(m_btnSequence, &QPushButton::clicked, this, [this] { emit sequenceRequested(Repeat()); });
  connect(m_btnStop, &QPushButton::clicked, this, &CSendListPane::stopRequested);
}

QString CSendListPane::Caption(int index, const reply::Message& message) {
  if (message.unreadable) return QStringLiteral("%1 （无法读取）").arg(index + 1);
  const QString name = QString::fromStdString(message.name);
  // The name goes in last, so a "%1" inside it stays literal. Index 2 without a name gives "3
  // 消息3".
  return QStringLiteral("%1 %2").arg(index + 1).arg(name.isEmpty() ? QStringLiteral("消息%1").arg(index + 1) : name);
}

void CSendListPane::SetMessages(const std::vector<reply::Message>& messages) {
  // Deleting a button also takes it out of the layout and drops its connection, so no old index
  // can be emitted afterwards.
  for (QPushButton* b : m_msgButtons) delete b;
  m_msgButtons.clear();
  QWidget* inner = m_empty->parentWidget();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const int index = static_cast<int>(i);
    const QString caption = Caption(index, messages[i]);
    auto* b = new QPushButton(caption, inner);
    b->setAutoDefault(false);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 1px 4px;"));
    SetCtrlId(b, IDC_MSG_BUTTON, caption);
    if (index < 9) b->setToolTip(QStringLiteral("Ctrl+%1").arg(index + 1));
    b->setEnabled(!messages[i].unreadable);
    connect(b, &QPushButton::clicked, this, [this, index] { emit sendRequested(index); });
    // Inserting at the index keeps the buttons ahead of the placeholder label and the stretch: two
    // messages give button 0, button 1, label, stretch.
    m_buttons->insertWidget(index, b);
    m_msgButtons.push_back(b);
  }
  m_empty->setVisible(messages.empty());
  // A list replaced during a running sequence must not re-enable the start button.
  m_btnSequence->setEnabled(!messages.empty() && !m_btnStop->isEnabled());
}

void CSendListPane::SetSequenceRunning(bool running) {
  m_btnStop->setEnabled(running);
  m_btnSequence->setEnabled(!running && !m_msgButtons.empty());
}

bool CSendListPane::Repeat() const { return m_checkRepeat->isChecked(); }

QPushButton* CSendListPane::MessageButton(int index) const {
  return index >= 0 && index < static_cast<int>(m_msgButtons.size()) ? m_msgButtons[static_cast<std::size_t>(index)]
                                                                    : nullptr;
}

void CSendListPane::ArrangeControls(bool twoRows) {
  // Removal only detaches the widgets from their old cells; they remain children of the pane.
  for (QWidget* w : m_controlOrder) m_controls->removeWidget(w);
  for (std::size_t i = 0; i < m_controlOrder.size(); ++i) {
    const int n = static_cast<int>(i);
    // Folded, controls 0 to 3 land in cells (0,0), (0,1), (1,0) and (1,1).
    m_controls->addWidget(m_controlOrder[i], twoRows ? n / 2 : 0, twoRows ? n % 2 : n);
  }
  m_bTwoRows = twoRows;
}

void CSendListPane::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool twoRows = e->size().width() < m_nOneRowWidth;
  // Rearranges only when the threshold is crossed, not on every resize step.
  if (twoRows != m_bTwoRows) ArrangeControls(twoRows);
}
