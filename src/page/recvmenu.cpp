// The receive area's own menu: copy, select all, clear, save the area to a
// file, the find bar (Ctrl+F), pausing the display and showing control
// characters.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QKeyEvent>

#include "page/findbar.h"
#include "page/pagehost.h"
#include "page/recvarea.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "widgets/ctrlid.h"

// Connects the receive area to its context menu, to saving its text, to the find bar and to the
// pause switch. A right click builds a new menu whose entries call back into the page, and the
// find key takes the same route to the find bar as the menu entry does. Building the menu and
// reading the text for a save both flush the area first, so unless the display is paused they
// cover the blocks that have already arrived. The find bar is made on first use and then kept.
void CZarnView::CreateRecvMenu() {
  m_editRecv->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_editRecv, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The page may go while the menu is open (the program ends): the menu
    // goes with it.
    QPointer<QMenu> menu = RecvMenu();
    menu->exec(m_editRecv->viewport()->mapToGlobal(pos));
    // exec runs its own event loop, so the page may be destroyed inside it. The menu is the page's
    // child, so the QPointer is then null, and nothing after exec may touch a member.
    if (menu) menu->deleteLater();
  });
}

// The type test must come first, since the static_cast is valid only for a key event. True tells
// the caller that the key was handled.
bool CZarnView::RecvMenuKey(QEvent* e) {
  if (e->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(e)->matches(QKeySequence::Find)) return false;
  OpenFindBar();
  return true;
}

QMenu* CZarnView::RecvMenu() {
  m_pRecv->Flush();  // what the entries act on is what has arrived
  auto* menu = new QMenu(this);
  menu->setAccessibleName(QStringLiteral("收发数据区"));
  QAction* copy = menu->addAction(QStringLiteral("复制"), m_editRecv, &QPlainTextEdit::copy);
  copy->setEnabled(m_editRecv->textCursor().hasSelection());
  menu->addAction(QStringLiteral("全选"), this, [this] {
    m_pRecv->Flush();  // blocks that came while the menu was open too
    m_editRecv->selectAll();
  });
  menu->addSeparator();
  menu->addAction(QStringLiteral("清空接收"), this, [this] { OnBnClickedClearRecv(); });
  menu->addAction(QStringLiteral("保存接收区…"), this, [this] { OnSaveRecv(); });
  QAction* find = menu->addAction(QStringLiteral("查找…"), this, [this] { OpenFindBar(); });
  find->setShortcut(QKeySequence::Find);
  menu->addSeparator();
  QAction* pause = menu->addAction(QStringLiteral("暂停显示"));
  pause->setCheckable(true);
  pause->setChecked(RecvPaused());
  connect(pause, &QAction::toggled, this, [this](bool on) { SetRecvPaused(on); });
  // Blocks that arrive from now on; those shown stay as they are. The page
  // keeps the choice (`showctrl`) when its parameters are saved.
  QAction* controls = menu->addAction(QStringLiteral("显示控制字符"));
  controls->setCheckable(true);
  controls->setChecked(m_pRecv->ShowControls());
  connect(controls, &QAction::toggled, this, [this](bool on) { m_pRecv->SetShowControls(on); });
  return menu;
}

bool CZarnView::SaveRecvTo(const QString& path) {
  // The area as shown, in the page's code page; the file is replaced whole
  // or not at all.
  const QByteArray u8 = m_pRecv->Text().toUtf8();
  const std::string bytes =
      EncodeText(std::string_view(u8.constData(), static_cast<std::size_t>(u8.size())), PageCodePage());
  QSaveFile f(path);
  const bool ok = f.open(QIODevice::WriteOnly) &&
                  f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
                  f.commit();
  if (!ok) {
    MessageBox(this, QStringLiteral("无法保存接收区到 %1：%2").arg(path, f.errorString()), QStringLiteral("保存接收区"),
               MB_OK | MB_ICONWARNING);
    return false;
  }
  if (CPageHost* host = m_pHost) host->ShowStatusMessage(QStringLiteral("接收区已保存到 %1").arg(path));
  return true;
}

void CZarnView::OnSaveRecv() {
  const QString path = BrowseSaveFile(QStringLiteral("保存接收区"), m_strPageName + QStringLiteral(".txt"),
                                      QStringLiteral("文本文件 (*.txt);;所有文件 (*)"), true);
  if (!path.isEmpty()) SaveRecvTo(path);
}

CFindBar* CZarnView::FindBar() {
  if (!m_pFindBar) {
    m_pFindBar = new CFindBar(m_pRecv.get(), this);
    const std::pair<int, QWidget*> ctrls[] = {{IDC_FINDTEXT, m_pFindBar->Edit()},
                                              {IDC_FINDHEX, m_pFindBar->HexBox()},
                                              {IDC_FINDPREV, m_pFindBar->PrevButton()},
                                              {IDC_FINDNEXT, m_pFindBar->NextButton()},
                                              {IDC_FINDCLOSE, m_pFindBar->CloseButton()}};
    for (const auto& [id, w] : ctrls) {
      w->setObjectName(QStringLiteral("IDC_%1").arg(id));
      m_ctrls.insert(id, w);
    }
    SetCtrlId(m_pFindBar->Edit(), IDC_FINDTEXT, QStringLiteral("查找"));
    SetCtrlId(m_pFindBar->HexBox(), IDC_FINDHEX, m_pFindBar->HexBox()->text());
    SetCtrlId(m_pFindBar->PrevButton(), IDC_FINDPREV, m_pFindBar->PrevButton()->text());
    SetCtrlId(m_pFindBar->NextButton(), IDC_FINDNEXT, m_pFindBar->NextButton()->text());
    SetCtrlId(m_pFindBar->CloseButton(), IDC_FINDCLOSE, m_pFindBar->CloseButton()->text());
    // Needs m_pFindBar set, as PlaceFindBar returns at once without it.
    PlaceFindBar();
  }
  return m_pFindBar;
}

void CZarnView::OpenFindBar() {
  CFindBar* bar = FindBar();
  // FindBar places the bar only when making it; the area may have changed size since.
  PlaceFindBar();
  bar->Open();
}

void CZarnView::PlaceFindBar() {
  if (!m_pFindBar) return;
  // Over the lower edge of the receive area.
  const QRect area = m_editRecv->geometry();
  const int h = m_pFindBar->sizeHint().height();
  // QRect::bottom() is top + height - 1, hence the + 1: an area at top 100 with height 200 has
  // bottom 299, so a bar 30 high starts at 270 and ends on row 299.
  m_pFindBar->setGeometry(area.left(), area.bottom() + 1 - h, area.width(), h);
}

bool CZarnView::RecvPaused() const { return m_pRecv->Paused(); }

void CZarnView::SetRecvPaused(bool on) {
  if (on == RecvPaused()) return;
  m_pRecv->SetPaused(on);
  // The label says so while the area stands still.
  if (auto* label = qobject_cast<QLabel*>(m_ctrls.value(1022))) {
    label->setText(on ? QStringLiteral("收发数据区(已暂停):") : QStringLiteral("收发数据区:"));
    label->resize(std::max(75, label->sizeHint().width()), label->height());
  }
  if (CPageHost* host = m_pHost)
    host->ShowStatusMessage(on ? QStringLiteral("%1：暂停显示").arg(m_strPageName)
                               : QStringLiteral("%1：继续显示").arg(m_strPageName));
}
