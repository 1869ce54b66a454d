// Several clients of a TcpServer page and the senders of a UDP page's
// datagrams: their controls, the label naming a block's source and where a
// send goes. The clients' socket messages are handled in connection.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <algorithm>

#include "core/ini/values.h"
#include "net/velksocket.h"
#include "page/zarnview.h"
#include "widgets/ctrlid.h"

namespace {

constexpr int kGap = 6;  // between "发送到" and the reply buttons

QByteArray AddressLabel(std::uint32_t ip, unsigned port) {
  return QByteArray::fromStdString(FormatEndpoint(ip, port));
}

}  // namespace

void CZarnView::CreateClientControls() {
  auto reg = [this](int id, QWidget* w, const QString& name) {
    w->setObjectName(QStringLiteral("IDC_%1").arg(id));
    SetCtrlId(w, id, name);
    m_ctrls.insert(id, w);
    w->hide();  // shown for the page's mode (UpdateClientControls)
  };
  m_labelMaxClients = new QLabel(QStringLiteral("最大客户端:"), this);
  reg(1060, m_labelMaxClients, m_labelMaxClients->text());
  m_editMaxClients = new QLineEdit(this);
  m_editMaxClients->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_editMaxClients));
  reg(IDC_MAXCLIENTS, m_editMaxClients, QStringLiteral("最大客户端"));
  m_labelMaxClients->setBuddy(m_editMaxClients);
  m_checkShowSource = new QCheckBox(QStringLiteral("显示来源"), this);
  reg(IDC_SHOWSRC, m_checkShowSource, m_checkShowSource->text());
  m_checkReplySource = new QCheckBox(QStringLiteral("回复来源"), this);
  reg(IDC_REPLYSRC, m_checkReplySource, m_checkReplySource->text());
  m_labelSendTo = new QLabel(QStringLiteral("发送到:"), this);
  reg(1064, m_labelSendTo, m_labelSendTo->text());
  m_comboSendTo = new QComboBox(this);
  m_comboSendTo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  reg(IDC_SENDTO, m_comboSendTo, QString());
  m_labelSendTo->setBuddy(m_comboSendTo);
  RefreshSendTo();

  connect(m_editMaxClients, &QLineEdit::textChanged, this, [this] { OnMaxClientsChanged(); });
  connect(m_checkShowSource, &QCheckBox::clicked, this, [this] { OnParamChanged(); });
  connect(m_checkReplySource, &QCheckBox::clicked, this, [this] { OnParamChanged(); });
  connect(m_comboSendTo, &QComboBox::currentIndexChanged, this, [this] { OnSendToChanged(); });
}

void CZarnView::UpdateClientControls() {
  const bool server = P().workType == 0, udp = P().workType == 2;
  m_labelMaxClients->setVisible(server);
  m_editMaxClients->setVisible(server);
  m_checkShowSource->setVisible(udp);
  m_checkReplySource->setVisible(udp);
  const bool sendTo = server && P().maxClients > 1;
  m_labelSendTo->setVisible(sendTo);
  m_comboSendTo->setVisible(sendTo);
  // A choice no longer shown no longer holds: sends go to every client.
  if (!sendTo && SendTarget() != 0) {
    const QSignalBlocker block(m_comboSendTo);
    m_comboSendTo->setCurrentIndex(0);
    m_pPage->Roster().SetSendTarget(0);
  }
}

// The left column's second free row (the first is left for the page's
// log), and the left side of the strip right of "发送区:".
void CZarnView::LayoutClientControls(int cx, int cy, int yRow) {
  const int hL = m_labelMaxClients->sizeHint().height();
  const int hE = m_editMaxClients->sizeHint().height();
  const int hK = m_checkShowSource->sizeHint().height();
  m_labelMaxClients->setGeometry(10, yRow + (hE - hL) / 2, 75, hL);
  m_editMaxClients->setGeometry(90, yRow, 60, hE);
  m_checkShowSource->setGeometry(10, yRow + (hE - hK) / 2, 95, hK);
  m_checkReplySource->setGeometry(105, yRow + (hE - hK) / 2, 100, hK);

  // Label and drop-down share what the strip gives them; a narrow page
  // narrows both rather than cover the reply buttons.
  const int hS = hL + 5;
  const int x = 268;
  const int w = std::max(SendToStripWidth(cx) - kGap, 2);
  const int wLabelHint = m_labelSendTo->sizeHint().width();
  const int wHint = wLabelHint + 2 + std::max(m_comboSendTo->sizeHint().width(), 140);
  const int wLabel = std::max(1, w * wLabelHint / wHint);
  m_labelSendTo->setGeometry(x, cy - 153 + (hS - hL) / 2, wLabel, hL);
  m_comboSendTo->setGeometry(x + wLabel + 2, cy - 153, std::max(1, w - wLabel - 2), hS);
}

int CZarnView::SendToStripWidth(int cx) const {
  if (m_comboSendTo->isHidden()) return 0;
  const int wHint = m_labelSendTo->sizeHint().width() + 2 + std::max(m_comboSendTo->sizeHint().width(), 140);
  const int wReply = m_btnSendList->sizeHint().width() + m_btnReplyRules->sizeHint().width() + 2;
  // The reply buttons keep their width while there is room; on a narrow
  // page the two sides share the strip. The gap to the buttons included.
  const int strip = std::max(cx - 268, 2);
  return std::min(wHint, std::max(strip - wReply - kGap, strip / 2 - kGap)) + kGap;
}

void CZarnView::ReadClientControls(settings::PageParams& p) const {
  bool ok = false;
  const int n = m_editMaxClients->text().toInt(&ok);
  p.maxClients = ok ? n : 1;  // the page keeps it within bounds
  p.showSource = m_checkShowSource->isChecked();
  p.replySource = m_checkReplySource->isChecked();
}

void CZarnView::WriteClientControls() {
  const QSignalBlocker b1(m_editMaxClients), b2(m_checkShowSource), b3(m_checkReplySource);
  const QString text = QString::number(P().maxClients);
  // An empty field being typed in reads as 1 and stays empty.
  const bool typing = m_editMaxClients->hasFocus() && m_editMaxClients->text().isEmpty() && P().maxClients == 1;
  if (m_editMaxClients->text() != text && !typing)
    m_editMaxClients->setText(text);
  m_checkShowSource->setChecked(P().showSource != 0);
  m_checkReplySource->setChecked(P().replySource != 0);
  UpdateClientControls();
}

void CZarnView::OnMaxClientsChanged() {
  const int before = P().maxClients;
  UpdateData(TRUE);
  // The page's listener took the new maximum already; those served stay.
  if ((before > 1) != (P().maxClients > 1)) {
    UpdateClientControls();
    if (m_bInited) LayoutControls(width(), height());
  }
}

void CZarnView::OnSendToChanged() {
  m_pPage->Roster().SetSendTarget(static_cast<BlockSource>(m_comboSendTo->currentData().toLongLong()));
}

void CZarnView::SetSendTarget(BlockSource id) {
  const int index = m_comboSendTo->findData(QVariant::fromValue<qlonglong>(id));
  if (index >= 0) m_comboSendTo->setCurrentIndex(index);
}

// "全部客户端" and each served client; the choice stays while its client is
// served and goes back to all clients when it leaves.
void CZarnView::RefreshSendTo() {
  const QSignalBlocker block(m_comboSendTo);
  m_comboSendTo->clear();
  m_comboSendTo->addItem(QStringLiteral("全部客户端"), QVariant::fromValue<qlonglong>(0));
  int chosen = 0;
  for (const ServedClient& c : m_pPage->Clients()) {
    if (c.id == SendTarget()) chosen = m_comboSendTo->count();
    m_comboSendTo->addItem(QString::fromLatin1(AddressLabel(c.ip, c.port)), QVariant::fromValue<qlonglong>(c.id));
  }
  m_comboSendTo->setCurrentIndex(chosen);
  if (chosen == 0) m_pPage->Roster().SetSendTarget(0);
}

// One client more or less (as the roster tells): the list changes by its
// item only, so a page taking a thousand clients does not rebuild it a
// thousand times. The roster has forgotten a target that left already.
void CZarnView::AddSendTo(const ServedClient& c) {
  const QSignalBlocker block(m_comboSendTo);
  m_comboSendTo->addItem(QString::fromLatin1(AddressLabel(c.ip, c.port)), QVariant::fromValue<qlonglong>(c.id));
}

void CZarnView::RemoveSendTo(BlockSource id) {
  const int index = m_comboSendTo->findData(QVariant::fromValue<qlonglong>(id));
  if (index <= 0) return;
  const QSignalBlocker block(m_comboSendTo);
  const bool chosen = m_comboSendTo->currentIndex() == index;
  m_comboSendTo->removeItem(index);
  if (chosen) m_comboSendTo->setCurrentIndex(0);
}

QByteArray CZarnView::SourceLabel(BlockSource source) {
  if (source == 0) return {};
  if (source == m_nLabelSource) return m_labelText;
  if (P().workType == 0) {
    const ServedClient* client = m_pPage->FindClient(source);
    if (!client) return {};  // dropped while its blocks were on their way
    m_labelText = AddressLabel(client->ip, client->port);
  } else {
    m_labelText = AddressLabel(SenderIp(source), SenderPort(source));
  }
  m_nLabelSource = source;
  return m_labelText;
}

int CZarnView::SendOnSocket(const char* data, int len, BlockSource source, BlockSource* target) {
  if (target) *target = 0;
  BlockSource to = 0;
  switch (m_pPage->Socket()->m_nKind) {
    case KIND_LISTENER:
      to = m_pPage->Roster().TargetFor(source);
      // One client of several is named, as its blocks are.
      if (target && m_pPage->Roster().NamesClients()) *target = to;
      break;
    case KIND_DATAGRAM: {
      // "回复来源": to the sender of the block answered, or of the last
      // datagram; before any has come, to the page's remote address.
      const BlockSource sender = m_pPage->Roster().SenderFor(source);
      if (m_checkReplySource->isChecked() && sender != 0) {
        if (target) *target = sender;
        to = sender;
      }
      break;
    }
    default:
      break;
  }
  return m_pPage->Send(data, len, to);
}
