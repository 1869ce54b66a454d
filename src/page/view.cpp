// The page itself: its controls, the exchange between members and controls,
// initialisation, layout, enabling, message routing and teardown.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>
#include <climits>

#include "page/areadoc.h"
#include "overview/model/overviewmodel.h"
#include "page/childframe.h"
#include "widgets/ctrlid.h"
#include "widgets/ipaddressctrl.h"
#include "page/pagehost.h"
#include "page/model/pagelog.h"
#include "page/recvarea.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"

namespace {

// An unsigned decimal field: empty reads as 0, values past the 32-bit range
// as its maximum (the validator admits digits only).
unsigned ReadUnsigned(const QLineEdit* edit) {
  bool ok = false;
  const qulonglong v = edit->text().toULongLong(&ok);
  if (!ok) return 0;
  return v > UINT_MAX ? UINT_MAX : static_cast<unsigned>(v);
}

void WriteUnsigned(QLineEdit* edit, unsigned value) {
  const QString text = QString::number(value);
  if (edit->text() != text) edit->setText(text);
}

// True when `a` is still the copy shared with `b` (or both are empty).
bool SameShared(const QString& a, const QString& b) {
  return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// The areas' font. WenQuanYi Micro Hei, the usual CJK font of Linux
// systems, maps a few GB2312 characters (℃, Ⅴ, Ⅹ, the pinyin vowels with
// tone marks) to empty glyphs, and Qt falls back only for unmapped ones: a
// family with real glyphs for them goes first, the CJK family after it. A
// system with 微软雅黑 uses it, as it has them all.
QFont AreaFont() {
  const QStringList installed = QFontDatabase::families();
  QStringList families;
  for (const QString& f : {QStringLiteral("微软雅黑"), QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")})
    if (installed.contains(f)) families << f;
  QFont font;
  font.setPointSize(10);
  if (!families.isEmpty()) font.setFamilies(families);
  return font;
}

// Ctrl+Tab types a tab character into the send area (Tab itself moves the
// focus); in the hex mode a tab is refused like any non-hex key. The MDI
// area takes Ctrl+Tab application-wide to switch pages, so while the area
// has the focus this filter watches the application, ahead of it.
class CCtrlTabFilter : public QObject {
 public:
  CCtrlTabFilter(QPlainTextEdit* edit, QCheckBox* hexSend) : QObject(edit), m_edit(edit), m_hexSend(hexSend) {
    edit->installEventFilter(this);
  }
  ~CCtrlTabFilter() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != m_edit) return false;
    switch (e->type()) {
      case QEvent::FocusIn:
        QCoreApplication::instance()->installEventFilter(this);
        return false;
      case QEvent::FocusOut:
        QCoreApplication::instance()->removeEventFilter(this);
        return false;
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
        break;
      default:
        return false;
    }
    auto* ke = static_cast<QKeyEvent*>(e);
    if (ke->key() != Qt::Key_Tab || (ke->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    if (e->type() == QEvent::ShortcutOverride) {
      ke->accept();  // the editor's key, not a window shortcut
      return true;
    }
    if (m_hexSend->isChecked())
      MessageBeep();
    else
      m_edit->insertPlainText(QStringLiteral("\t"));
    return true;
  }

 private:
  QPlainTextEdit* m_edit;
  QCheckBox* m_hexSend;
};

}  // namespace

CZarnView::CZarnView(CChildFrame* frame, CPageHost* host)
    : QWidget(frame), m_pFrame(frame), m_pHost(host), m_pPage(new CPage(this)) {
  if (m_pFrame) {
    // Also known before initialisation, so an early teardown reports the
    // right page.
    m_nPageId = m_pFrame->m_nPageId;
    m_strPageName = m_pFrame->m_strPageName;
  }
  CreateControls();
  PlaceFixedControls();
  ConnectControls();
  ConnectPage();
}

CZarnView::~CZarnView() { OnDestroy(); }

QSize CZarnView::sizeHint() const { return {760, 520}; }

// The smallest page on which the fixed left column's upper and lower groups
// do not meet and the receive area keeps a few lines; the frame scrolls a
// smaller page instead of squeezing it.
QSize CZarnView::minimumSizeHint() const {
  const int hL = m_ctrls.value(1018)->sizeHint().height();
  const int hE = m_editLocalPort->sizeHint().height();
  const int hC = m_comboWorkType->sizeHint().height();
  const int hB = m_btnConnect->sizeHint().height();
  const int y4 = hC + 7 + 3 * (hE + 2);
  const LeftRows rows = LeftColumnRows();
  const int upperBottom = std::max({rows.codePage + hC, rows.clients + hE, y4 + 50 + 32});
  // From the bottom edge up to the top of "16进制发送" / the interval field.
  const int lowerHeight = 2 * hB + 8 + 2 * hC + std::max(hC, 5);
  constexpr int kGap = 6, kMinRecvHeight = 40, kMinRecvWidth = 120;
  const int cy = std::max(upperBottom + kGap + lowerHeight, hL + 160 + kMinRecvHeight);
  // The strip above the receive area holds its label and the log's controls.
  const int wTop = 75 + 8 + m_checkLog->sizeHint().width() + 2 + LogFileButtonWidth();
  return {210 + std::max(kMinRecvWidth, wTop), cy};
}

int CZarnView::LogFileButtonWidth() const { return std::max(m_comboWorkType->sizeHint().height(), 26); }

// The rows the left column's later controls take, under the described ones:
// the code page in the gap between the connect button and the receive
// options when it fits there (else the first row under 清空接收), then the
// page's clients or senders. The log's controls sit above the receive
// area, so the column stays short enough for the default window.
CZarnView::LeftRows CZarnView::LeftColumnRows() const {
  const int hE = m_editLocalPort->sizeHint().height();
  const int hC = m_comboWorkType->sizeHint().height();
  const int hB = m_btnConnect->sizeHint().height();
  const int hK = m_checkAutoClear->sizeHint().height();
  const int y4 = hC + 7 + 3 * (hE + 2);
  const int yFree = y4 + 58 + 2 * hK + hB;  // under 清空接收
  LeftRows rows;
  if (hB + 3 + hC <= 50 - 2) {
    rows.codePage = y4 + hB + 3;
    rows.clients = yFree;
  } else {
    rows.codePage = yFree;
    rows.clients = yFree + hC + 4;
  }
  return rows;
}

void CZarnView::CreateControls() {
  auto reg = [this](int id, QWidget* w, const QString& name) {
    w->setObjectName(QStringLiteral("IDC_%1").arg(id));
    SetCtrlId(w, id, name);
    m_ctrls.insert(id, w);
  };
  auto label = [&](int id, const QString& text) {
    auto* l = new QLabel(text, this);
    reg(id, l, text);
    return l;
  };
  auto check = [&](int id, const QString& text) {
    auto* c = new QCheckBox(text, this);
    reg(id, c, text);
    return c;
  };
  auto button = [&](int id, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    reg(id, b, text);
    return b;
  };
  auto number = [&](int id, const QString& name) {
    auto* e = new QLineEdit(this);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), e));
    reg(id, e, name);
    return e;
  };

  // The labelled fields are the labels' buddies, so screen readers relate
  // the two. A combo box takes no name of its own: it is announced by its
  // current item and found by its label.
  QLabel* workTypeLabel = label(1018, QStringLiteral("通讯模式:"));
  m_comboWorkType = new QComboBox(this);
  m_comboWorkType->addItems({QStringLiteral("TcpServer"), QStringLiteral("TcpClient"), QStringLiteral("UDP")});
  reg(IDC_WORKTYPE, m_comboWorkType, QString());
  workTypeLabel->setBuddy(m_comboWorkType);
  QLabel* localPortLabel = label(1019, QStringLiteral("本地端口:"));
  m_editLocalPort = number(IDC_LOCALPORT, QStringLiteral("本地端口"));
  localPortLabel->setBuddy(m_editLocalPort);
  QLabel* remoteIpLabel = label(1020, QStringLiteral("对端地址:"));
  m_ipRemote = new CIPAddressCtrl(this);
  reg(IDC_REMOTEIP, m_ipRemote, QStringLiteral("对端地址"));
  remoteIpLabel->setBuddy(m_ipRemote);
  QLabel* remotePortLabel = label(1021, QStringLiteral("对端端口:"));
  m_editRemotePort = number(IDC_REMOTEPORT, QStringLiteral("对端端口"));
  remotePortLabel->setBuddy(m_editRemotePort);
  m_checkAutoReconnect = check(IDC_AUTORECONNECT, QStringLiteral("自动重连"));
  m_btnConnect = button(IDC_CONNECT, QStringLiteral("连接"));
  m_checkHexDisplay = check(IDC_HEXDISPLAY, QStringLiteral("16进制显示接收"));
  m_checkAutoClear = check(IDC_AUTOCLEAR, QStringLiteral("自动清空接收区"));
  button(IDC_CLEARRECV, QStringLiteral("清空接收"));
  m_checkHexSend = check(IDC_HEXSEND, QStringLiteral("16进制发送"));
  m_checkAutoSend = check(IDC_INTERVAL, QStringLiteral("间隔"));
  m_editInterval = number(IDC_INTERVALVALUE, QStringLiteral("间隔毫秒数"));
  label(1024, QStringLiteral("ms自动发送"));
  m_checkAutoCrc = check(IDC_CRC, QStringLiteral("自动添加CRC校验"));
  m_checkCurLine = check(IDC_CURLINE, QStringLiteral("仅发送光标所在行"));
  button(IDC_CLEARSEND, QStringLiteral("清空发送区"));
  button(IDC_SENDBTN, QStringLiteral("发送"));

  // The code page of the page's text. The first item follows the program's
  // default (its caption names it), so a page keeps following a changed
  // default until the user picks one.
  QLabel* codePageLabel = label(1025, QStringLiteral("编码:"));
  m_comboCodePage = new QComboBox(this);
  m_comboCodePage->addItems({QString(), QString::fromLatin1(CodePageKey(CodePage::Gb18030)),
                             QString::fromLatin1(CodePageKey(CodePage::Utf8))});
  reg(IDC_CODEPAGE, m_comboCodePage, QString());
  codePageLabel->setBuddy(m_comboCodePage);

  QLabel* recvLabel = label(1022, QStringLiteral("收发数据区:"));
  m_pRecv = std::make_unique<CRecvArea>(this);
  m_editRecv = m_pRecv->Widget();
  reg(IDC_RECV, m_editRecv, QStringLiteral("收发数据区"));
  recvLabel->setBuddy(m_editRecv);
  QLabel* sendLabel = label(1023, QStringLiteral("发送区:"));
  m_editSend = new QPlainTextEdit(this);
  m_editSend->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_editSend->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_editSend->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Keyboard users leave the areas with Tab, as in a dialog.
  m_editSend->setTabChangesFocus(true);
  reg(IDC_SEND, m_editSend, QStringLiteral("发送区"));
  sendLabel->setBuddy(m_editSend);

  m_labelIcon = new QLabel(this);
  m_labelIcon->setObjectName(QStringLiteral("IDC_ICON"));
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  m_labelIcon->setPixmap(icon.pixmap(32, 32));

  BindPageParts();
  CreateReplyControls();
  CreateClientControls();
  CreateLogControls();
  CreateRecvMenu();
}

// 1037 and the icon keep one place whatever the page's size: 1037 beside
// the connect button, the icon right of the receive check boxes.
void CZarnView::PlaceFixedControls() {
  const int hC = m_comboWorkType->sizeHint().height();
  const int hE = m_editLocalPort->sizeHint().height();
  const QSize b = m_btnConnect->sizeHint();
  const int hK = m_checkAutoClear->sizeHint().height();
  const int y4 = hC + 7 + 3 * (hE + 2);
  m_checkAutoReconnect->setGeometry(10, y4 + (b.height() - hK) / 2, 205 - b.width() - 14, hK);
  m_labelIcon->setGeometry(205 - 32, y4 + 50, 32, 32);
}

void CZarnView::ConnectControls() {
  auto clicked = [this](int id, void (CZarnView::*handler)()) {
    connect(static_cast<QAbstractButton*>(m_ctrls.value(id)), &QAbstractButton::clicked, this,
            [this, handler] { (this->*handler)(); });
  };
  clicked(IDC_CONNECT, &CZarnView::OnBnClickedConnect);
  clicked(IDC_HEXDISPLAY, &CZarnView::OnBnClickedHexDisplay);
  clicked(IDC_AUTOCLEAR, &CZarnView::OnParamChanged);
  clicked(IDC_CLEARRECV, &CZarnView::OnBnClickedClearRecv);
  clicked(IDC_HEXSEND, &CZarnView::OnBnClickedHexSend);
  clicked(IDC_CLEARSEND, &CZarnView::OnBnClickedClearSend);
  clicked(IDC_INTERVAL, &CZarnView::OnBnClickedInterval);
  clicked(IDC_CRC, &CZarnView::OnParamChanged);
  clicked(IDC_SENDBTN, &CZarnView::OnBnClickedSend);
  clicked(IDC_CURLINE, &CZarnView::OnParamChanged);
  clicked(IDC_AUTORECONNECT, &CZarnView::OnBnClickedAutoReconnect);

  for (QLineEdit* e : {m_editLocalPort, m_editRemotePort, m_editInterval})
    connect(e, &QLineEdit::textChanged, this, [this] { OnParamChanged(); });
  connect(m_ipRemote, &CIPAddressCtrl::fieldChanged, this, [this] { OnIpFieldChanged(); });
  connect(m_comboWorkType, &QComboBox::currentIndexChanged, this, [this] { OnCbnSelchangeWorkType(); });
  connect(m_comboCodePage, &QComboBox::currentIndexChanged, this, [this] { OnCodePageChanged(); });

  connect(m_pRecv.get(), &CRecvArea::flushed, this, [this] {
    if (m_bRecvRowStale) UpdateRecvRow();
  });
  connect(m_editSend->document(), &QTextDocument::contentsChange, this, [this] {
    if (!m_bWritingArea) ++m_nSendEdits;
  });
  m_editSend->installEventFilter(this);
  new CCtrlTabFilter(m_editSend, m_checkHexSend);
}

QWidget* CZarnView::GetDlgItem(int id) const { return m_ctrls.value(id, nullptr); }

QString CZarnView::ReadArea(QPlainTextEdit* area) const { return areatext::MemberText(area->document()); }

void CZarnView::WriteArea(QPlainTextEdit* area, const QString& memberText) {
  m_bWritingArea = true;
  areatext::SetMemberText(area, memberText);
  m_bWritingArea = false;
}

void CZarnView::ReadControlsExceptReceiveArea() {
  m_bReadReceiveArea = false;
  UpdateData(TRUE);
  m_bReadReceiveArea = true;
}

void CZarnView::UpdateData(BOOL saveAndValidate) {
  if (saveAndValidate) {
    if (m_bReadReceiveArea) m_strRecv = m_strRecvExchanged = m_pRecv->Text();
    if (m_nSendEdits != m_nSendEditsSeen) {
      m_strSendExchanged = ReadArea(m_editSend);
      m_nSendEditsSeen = m_nSendEdits;
    }
    m_strSend = m_strSendExchanged;
    // In place: the page's lists and send text are not copied.
    m_pPage->Change([this](settings::PageParams& p) {
      p.remoteIp = m_ipRemote->GetAddress();
      p.localPort = ReadUnsigned(m_editLocalPort);
      p.remotePort = ReadUnsigned(m_editRemotePort);
      p.workType = m_comboWorkType->currentIndex();
      p.hexDisplay = m_checkHexDisplay->isChecked();
      p.hexSend = m_checkHexSend->isChecked();
      p.autoCrc = m_checkAutoCrc->isChecked();
      p.curLineOnly = m_checkCurLine->isChecked();
      p.autoSend = m_checkAutoSend->isChecked();
      p.interval = ReadUnsigned(m_editInterval);
      p.autoClear = m_checkAutoClear->isChecked();
      p.autoReconnect = m_checkAutoReconnect->isChecked();
      ReadClientControls(p);
      switch (m_comboCodePage->currentIndex()) {
        case 1: p.codePage = CodePage::Gb18030; break;
        case 2: p.codePage = CodePage::Utf8; break;
        default: p.codePage.reset(); break;
      }
    });
    ApplyCodePage();
    return;
  }

  const QSignalBlocker b1(m_ipRemote), b2(m_editLocalPort), b3(m_editRemotePort), b4(m_comboWorkType),
      b5(m_checkHexDisplay), b6(m_editRecv), b7(m_editSend), b8(m_checkHexSend), b9(m_checkAutoCrc),
      b10(m_checkCurLine), b11(m_checkAutoSend), b12(m_editInterval), b13(m_checkAutoClear),
      b14(m_checkAutoReconnect), b15(m_comboCodePage);
  m_ipRemote->SetAddress(P().remoteIp);
  WriteUnsigned(m_editLocalPort, P().localPort);
  WriteUnsigned(m_editRemotePort, P().remotePort);
  m_comboWorkType->setCurrentIndex(P().workType >= 0 && P().workType < m_comboWorkType->count() ? P().workType : -1);
  m_checkHexDisplay->setChecked(P().hexDisplay != 0);
  if (!SameShared(m_strRecv, m_strRecvExchanged)) {
    m_pRecv->SetText(m_strRecv);
    m_strRecvExchanged = m_strRecv;
  }
  if (!SameShared(m_strSend, m_strSendExchanged)) {
    WriteArea(m_editSend, m_strSend);
    m_strSendExchanged = m_strSend;
    m_nSendEditsSeen = m_nSendEdits;
  }
  m_checkHexSend->setChecked(P().hexSend != 0);
  m_checkAutoCrc->setChecked(P().autoCrc != 0);
  m_checkCurLine->setChecked(P().curLineOnly != 0);
  m_checkAutoSend->setChecked(P().autoSend != 0);
  WriteUnsigned(m_editInterval, P().interval);
  m_checkAutoClear->setChecked(P().autoClear != 0);
  m_checkAutoReconnect->setChecked(P().autoReconnect != 0);
  m_comboCodePage->setCurrentIndex(!P().codePage ? 0 : *P().codePage == CodePage::Gb18030 ? 1 : 2);
  WriteClientControls();
  ApplyCodePage();
}

bool CZarnView::IsNewest() const { return m_pFrame && m_pFrame->m_bNewest; }

COverviewModel* CZarnView::OverviewModel() const {
  return m_pHost ? m_pHost->Overview() : nullptr;
}

void CZarnView::RowState(const QString& text) {
  if (COverviewModel* ov = OverviewModel()) ov->SetRowState(m_nPageId, text);
}

void CZarnView::RowLocalPort(unsigned port) {
  if (COverviewModel* ov = OverviewModel()) ov->SetRowLocalPort(m_nPageId, static_cast<std::uint16_t>(port));
}

void CZarnView::RowRemote(unsigned port, std::uint32_t addr) {
  if (COverviewModel* ov = OverviewModel()) ov->SetRowRemote(m_nPageId, static_cast<std::uint16_t>(port), addr);
}

void CZarnView::OnInitialUpdate() {
  if (m_bInited) return;
  // The frame is sized by the MDI area, so there is nothing to shrink it to.
  UpdateData(FALSE);
  m_bInited = TRUE;
  if (m_pFrame) {
    m_nPageId = m_pFrame->m_nPageId;
    m_strPageName = m_pFrame->m_strPageName;
  }
  const QFont areaFont = AreaFont();
  m_editRecv->setFont(areaFont);
  m_editSend->setFont(areaFont);
  // The ports still hold 0 here: the row shows "0", "----" and "--".
  if (COverviewModel* ov = OverviewModel())
    ov->AddPageRow(m_nPageId, m_strPageName, static_cast<std::uint16_t>(P().localPort), 0,
                   static_cast<std::uint16_t>(P().remotePort), QString(), 0, 0);
  if (IsNewest()) {
    ApplyNewPageDefaults();
    UpdateData(FALSE);
    SaveNewPageDefaults();
    SavePageParams();
    if (CPageHost* host = m_pHost) host->SavePageList();
  } else {
    LoadPageParams();
  }
  UpdateControls();
  UpdateData(FALSE);
  LayoutControls(width(), height());
  UpdateBlockTap();
  if (P().autoReconnect) ToggleConnection();
}

void CZarnView::UpdateControls() {
  const bool closed = m_pPage->State() == STATE_CLOSED;
  auto setRemote = [this](bool on) {
    m_ipRemote->setEnabled(on);
    m_editRemotePort->setEnabled(on);
  };
  // The announced name follows the caption.
  auto setCaption = [this](const QString& text) {
    m_btnConnect->setText(text);
    m_btnConnect->setAccessibleName(text);
  };
  auto setLocal = [this](bool on) {
    m_editLocalPort->setEnabled(on);
    m_comboWorkType->setEnabled(on);
  };
  switch (P().workType) {
    case 0:
      setLocal(closed);
      setRemote(false);
      if (m_pPage->State() == STATE_CLOSED)
        setCaption(QStringLiteral("启动"));
      else if (m_pPage->State() == STATE_LISTENING)
        setCaption(QStringLiteral("停止"));
      else if (m_pPage->State() == STATE_CONNECTED)
        setCaption(QStringLiteral("断开"));
      break;
    case 1:
      setLocal(closed);
      setRemote(closed);
      setCaption(m_pPage->State() == STATE_CONNECTED ? QStringLiteral("断开") : QStringLiteral("连接"));
      break;
    case 2:
      setLocal(closed);
      setRemote(closed);
      setCaption(m_pPage->State() == STATE_UDP_OPEN ? QStringLiteral("断开") : QStringLiteral("连接"));
      break;
    default:
      break;
  }
  m_checkAutoReconnect->setEnabled(P().workType == 1);
  UpdateClientControls();
}

void CZarnView::LayoutControls(int cx, int cy) {
  if (!m_bInited || cx == 0 || cy == 0) return;
  auto place = [this](int id, int x, int y, int w, int h) { m_ctrls.value(id)->setGeometry(x, y, w, h); };
  const int hL = m_ctrls.value(1018)->sizeHint().height();
  const int hE = m_editLocalPort->sizeHint().height();
  const int hC = m_comboWorkType->sizeHint().height();

  place(IDC_WORKTYPE, 66, 5, 135, hC);
  place(1018, 10, 5 + (hC - hL) / 2, 55, hL);
  const int y1 = hC + 7;
  place(IDC_LOCALPORT, 66, y1, 140, hE);
  place(1019, 10, y1 + (hE - hL) / 2, 55, hL);
  const int y2 = y1 + hE + 2;
  place(IDC_REMOTEIP, 66, y2, 140, hE);
  place(1020, 10, y2 + (hE - hL) / 2, 55, hL);
  const int y3 = y2 + hE + 2;
  place(IDC_REMOTEPORT, 66, y3, 140, hE);
  place(1021, 10, y3 + (hE - hL) / 2, 55, hL);

  const QSize button = m_btnConnect->sizeHint();
  const int wB = button.width(), hB = button.height();
  const QSize check = m_checkAutoClear->sizeHint();
  const int wK = check.width(), hK = check.height();
  const int y4 = y3 + hE + 2;
  place(IDC_CONNECT, 205 - wB, y4, wB, hB);
  // Each as wide as its caption, at least as wide as the other.
  place(IDC_HEXDISPLAY, 10, y4 + 50, std::max(wK, m_checkHexDisplay->sizeHint().width()), hK);
  place(IDC_AUTOCLEAR, 10, y4 + 52 + hK, wK, hK);
  place(IDC_CLEARRECV, 10, y4 + 54 + 2 * hK, wK, hB);
  const LeftRows rows = LeftColumnRows();
  place(IDC_CODEPAGE, 66, rows.codePage, 135, hC);
  place(1025, 10, rows.codePage + (hC - hL) / 2, 55, hL);
  const int yClients = rows.clients;

  const int wRecvLabel = RecvPaused() ? std::max(75, m_ctrls.value(1022)->sizeHint().width()) : 75;
  place(1022, 210, 3, wRecvLabel, hL);
  // Right of the receive area's label, right-aligned: logging to a file and
  // its file, as tall as the strip.
  const int hTop = hL + 5;
  const int wLogFile = LogFileButtonWidth();
  const int wLog = std::min(m_checkLog->sizeHint().width(), std::max(1, cx - 210 - wRecvLabel - wLogFile - 10));
  place(IDC_LOGFILE, cx - wLogFile - 1, 0, wLogFile, hTop);
  place(IDC_LOG, cx - wLogFile - 3 - wLog, (hTop - std::min(hK, hTop)) / 2, wLog, std::min(hK, hTop));
  place(IDC_RECV, 210, hL + 6, cx - 210, cy - hL - 160);
  place(1023, 210, cy - 148, 55, hL);
  // Right of the label, between the two areas: the reply rules and the
  // send list, right-aligned. The shown list takes the right part of the
  // send area's row.
  const int hS = hL + 5;
  // A narrow page narrows them rather than cover the label.
  int wList = m_btnSendList->sizeHint().width();
  int wRules = m_btnReplyRules->sizeHint().width();
  const int room = std::max(cx - 268 - SendToStripWidth(cx), 2);
  if (wList + wRules + 2 > room) {
    wList = std::max(1, room * wList / (wList + wRules + 2));
    wRules = std::max(1, room - wList - 2);
  }
  place(IDC_SENDLIST, cx - wList - 1, cy - 153, wList, hS);
  place(IDC_REPLYRULES, cx - wList - wRules - 3, cy - 153, wRules, hS);
  const int wPane = SendListShown() ? std::clamp((cx - 210) / 2, 120, 300) : 0;
  place(IDC_SEND, 210, cy - 147 + hL, cx - 210 - wPane, 147 - hL);
  if (wPane > 0) place(IDC_SENDLISTPANE, cx - wPane + 2, cy - 147 + hL, wPane - 2, 147 - hL);

  const int y5 = cy - hB - 10;
  place(IDC_CLEARSEND, 10, y5, 80, hB);
  place(IDC_SENDBTN, 90, y5, 80, hB);
  const int y6 = y5 + 2 - hB;
  place(IDC_CURLINE, 10, y6, 125, hL);
  const int y7 = y6 - hC;
  place(IDC_CRC, 10, y7, 125, hL);
  const int y8 = y7 - hC;
  // Its field and unit follow a caption wider than the described 45.
  const int wInterval = std::max(45, m_checkAutoSend->sizeHint().width());
  place(IDC_INTERVAL, 10, y8, wInterval, hL);
  place(IDC_INTERVALVALUE, 10 + wInterval, y8 - 5, 45, hE);
  place(1024, 10 + wInterval + 50, y8, std::min(80, 200 - wInterval - 50), hL);
  place(IDC_HEXSEND, 10, y8 - hC, 125, hL);
  LayoutClientControls(cx, cy, yClients);
  PlaceFindBar();
}

void CZarnView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (m_bInited) LayoutControls(e->size().width(), e->size().height());
}

bool CZarnView::event(QEvent* e) {
  return RecvMenuKey(e) || QWidget::event(e);
}

// Runs once, from the destructor while the page and its frame are whole.
void CZarnView::OnDestroy() {
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  // Timers die with the window; nothing may reach the page from here on.
  m_pPage->StopTimers();
  m_pPage->Replies().CancelAll();
  StopSequence();
  // Everything logged so far reaches the file, also at the program's end.
  m_pRecv->SetBlockTap({});
  m_pLog.reset();
  m_editSend->removeEventFilter(this);
  m_editSend->document()->disconnect(this);

  CPageHost* host = m_pHost;
  const int index = host ? host->OpenPageIndex(m_nPageId) : -1;
  if (COverviewModel* ov = OverviewModel()) {
    const int row = ov->FindPageRow(m_nPageId);
    if (row >= 0) ov->DeleteRow(row);
  }
  if (host) PostMessage(host->HostWindow(), WM_PAGE_CLOSED, static_cast<WPARAM>(index), 0);

  m_pPage->Close();
}
