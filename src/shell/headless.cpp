/*
 * Runs a project's pages from the event loop with no window shown. Start installs the hooks that
 * turn boxes into lines on standard error, loads the project and arms a timer; OpenSlice then
 * opens the pages a slice at a time. Page events and blocks leave through m_pOut, while failures,
 * status texts and boxes go to standard error. End closes the pages, finishes the output and
 * leaves the event loop, whether a caller, a failed start of the pages or the destructor asks for
 * it.
 */
#include "shell/headless.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "core/log/logpath.h"
#include "page/childframe.h"
#include "page/model/pageevents.h"
#include "page/zarnview.h"
#include "platform/ui/modal.h"
#include "shell/outputlines.h"
#include "shell/profile.h"

namespace {

// Opening thousands of pages takes seconds: a slice per turn of the loop
// keeps the signals taken meanwhile.
constexpr qint64 kOpenSliceMs = 30;
// What standard output still holds at the end may delay it this long.
constexpr int kFinishOutputMs = 500;

using pageevents::Stamp;

// One whole line, flushed, so the journal or a file has it at once.
void WriteLine(std::FILE* out, const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
  std::fflush(out);
}

// What a box answers when nobody is there: the button it offers first.
int DefaultAnswer(UINT type) {
  // The mask drops the icon bits, so MB_YESNO | MB_ICONWARNING still matches MB_YESNO and gives
  // IDYES.
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
      return IDYES;
    default:
      return IDOK;
  }
}

// The page a box belongs to, from the widget that owns it.
QString PageOf(const QObject* owner) {
  // The climb starts at the owner itself; a null owner or one outside a page gives an empty name,
  // which BoxLine leaves out.
  for (const QObject* o = owner; o; o = o->parent())
    if (const auto* view = qobject_cast<const CZarnView*>(o)) return view->PageName();
  return {};
}

}  // namespace

CHeadlessRun::CHeadlessRun(const ZarnOptions& options, CSettingsStore& settings)
    : m_settings(settings),
      m_project(settings, CProject::Mode::ReadOnly),
      m_pages(m_project, *this, *this),
      m_projects(m_project, m_pages, settings, *this, nullptr),
      m_bStrict(options.strict),
      m_bPrint(options.print) {
  const QString path = QString::fromLocal8Bit(options.startProject);
  m_project.SetFile(path, CProject::FileNameOf(path));
  // Named on the command line: relative to where the run was started.
  const std::string here = QDir::currentPath().toStdString();
  for (const std::string& file : options.allowLog)
    m_allowedLogs.insert(QString::fromStdString(logpath::Resolve(file, here)));
  // Stored entries go in unresolved; LogFileAllowed compares whole strings, so another spelling of
  // the same path does not match.
  for (const QString& file : CProfile().value(kKeyAllowedLogFiles).toStringList()) m_allowedLogs.insert(file);
}

CHeadlessRun::~CHeadlessRun() {
  // Ends before the hooks are cleared, so a box raised while pages close is still answered. The
  // message box and modal hooks capture this object and must not outlive it.
  End(m_nStatus);
  SetMessageBoxHook({});
  SetModalHook({});
  SetOpenFileHook({});
}

QString CHeadlessRun::BoxLine(const QString& stamp, const QString& page, const QString& text) {
  QString oneLine = text;
  // The pair goes first, so "a\r\nb" becomes "a b" with one space, not two.
  oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "));
  for (QChar& c : oneLine)
    if (c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029)) c = u' ';
  return page.isEmpty() ? QStringLiteral("%1 %2").arg(stamp, oneLine)
                        : QStringLiteral("%1 %2 %3").arg(stamp, page, oneLine);
}

QString CHeadlessRun::BlockLine(const QString& pageName, const QString& block) {
  // For page P1, "[12:00]RX 41" becomes "[12:00] P1 RX 41"; a block without a leading stamp just
  // gets the page name in front.
  const qsizetype end = block.startsWith(u'[') ? block.indexOf(u']') : -1;
  if (end < 0) return pageName + u' ' + block;
  return block.left(end + 1) + u' ' + pageName + u' ' + block.mid(end + 1);
}

bool CHeadlessRun::Start() {
  // A reader of standard output that leaves must not end the run unordered.
  ::signal(SIGPIPE, SIG_IGN);
  m_pOut = new COutputLines(STDOUT_FILENO, COutputLines::kDefaultBound, this);
  m_pOut->dropped = [](std::uint64_t lines) {
    WriteLine(stderr, BoxLine(Stamp(), {}, QStringLiteral("标准输出读得太慢，丢弃了 %1 行").arg(lines)));
  };
  SetMessageBoxHook([this](QWidget* owner, const QString& text, const QString&, UINT type) {
    return OnBox(owner, text, type);
  });
  // A dialog is logged by its title and then cancelled; the answer OnBox returns is dropped here.
  SetModalHook([this](QDialog& dlg) {
    OnBox(&dlg, dlg.windowTitle(), MB_OKCANCEL);
    return IDCANCEL;
  });
  SetOpenFileHook([](const QString&, const QString&, const QString&, const QString&) { return QString(); });

  // The hooks are in place by now, so a box raised while loading is told and answered too.
  if (!m_projects.LoadRunProject()) return false;
  m_pOpenTimer = new QTimer(this);
  m_pOpenTimer->setSingleShot(true);
  m_pOpenTimer->setInterval(0);
  connect(m_pOpenTimer, &QTimer::timeout, this, &CHeadlessRun::OpenSlice);
  m_pOpenTimer->start();
  return true;
}

int CHeadlessRun::OnBox(QWidget* owner, const QString& text, UINT type) {
  WriteLine(stderr, BoxLine(Stamp(), PageOf(owner), text));
  return DefaultAnswer(type);
}

void CHeadlessRun::OpenSlice() {
  QElapsedTimer clock;
  clock.start();
  while (m_nNext < m_project.PageCount() && !m_bEnded && !ModalsDismissed()) {
    // Advanced before the page is opened, so a page that fails is not tried again.
    const int i = m_nNext++;
    if (OpenPage(i)) {
      ++m_nOpened;
    } else if (m_bStrict) {
      WriteLine(stderr, BoxLine(Stamp(), m_project.PageAt(i).name,
                                QStringLiteral("未能打开，结束运行 (--strict)")));
      End(1);
      return;
    }
    // Checked after a page, so each slice gets at least one page done even if that page alone
    // takes longer than the limit.
    if (clock.elapsed() >= kOpenSliceMs) break;
  }
  if (m_bEnded || ModalsDismissed()) return;
  if (m_nNext < m_project.PageCount()) {
    m_pOpenTimer->start();
    return;
  }
  // Nothing to serve: a run that waited for a signal here would look
  // healthy to whoever started it.
  if (m_nOpened == 0) {
    WriteLine(stderr, BoxLine(Stamp(), {},
                              m_project.PageCount() == 0 ? QStringLiteral("工程中没有页面，结束运行")
                                                         : QStringLiteral("没有能打开的页面，结束运行")));
    End(1);
  }
}

CChildFrame* CHeadlessRun::CreatePageFrame(int id, const QString& name) {
  auto* frame = new CChildFrame(this, id, name);
  if (frame->LoadFrame()) return frame;
  delete frame;
  return nullptr;
}

bool CHeadlessRun::OpenPage(int i) {
  const PageEntry entry = m_project.PageAt(i);
  const QPointer<CChildFrame> guard = m_pages.OpenPage(entry.id, false);
  // As "连接所有": a page whose endpoint is not open yet opens it.
  CZarnView* view = guard ? guard->GetActiveView() : nullptr;
  if (view)
    for (const QString& text : view->UnusableEntries()) WriteLine(stderr, BoxLine(Stamp(), entry.name, text));
  if (view && !view->HasEndpoint()) view->ToggleConnection();
  // The guard is tested first because the view is a plain pointer: if the frame was destroyed
  // meanwhile, the view is not touched.
  return guard && view && view->HasEndpoint();
}

void CHeadlessRun::End(int status) {
  if (m_bEnded) return;
  // Set before the pages close, so a nested call returns at once and the first status stands.
  // Output is finished after the pages, so that lines written during closing are still accepted.
  m_bEnded = true;
  m_nStatus = status;
  if (m_pOpenTimer) m_pOpenTimer->stop();
  m_pages.CloseEveryPageNow();
  if (m_pOut) m_pOut->Finish(kFinishOutputMs);
  std::fflush(stderr);
  QCoreApplication::exit(status);
}

settings::PageParams CHeadlessRun::PageParams(const QString& pageName) const {
  return m_project.ReadPageParams(pageName);
}

void CHeadlessRun::ShowStatusMessage(const QString& text) { WriteLine(stderr, BoxLine(Stamp(), {}, text)); }

void CHeadlessRun::PageEvent(const QString& line) {
  // There is no output before Start, and lines arriving then are dropped.
  if (m_pOut) m_pOut->Write(line.toUtf8() + '\n');
}

void CHeadlessRun::PageFailure(const QString& pageName, const QString& text) {
  WriteLine(stderr, BoxLine(Stamp(), pageName, text));
}

void CHeadlessRun::PageBlock(const QString& pageName, const QString& block) {
  if (m_pOut) m_pOut->Write(BlockLine(pageName, block).toUtf8() + '\n');
}

LRESULT CHeadlessRun::OnMessage(UINT msg, WPARAM, LPARAM, const QByteArray&) {
  if (msg == WM_PAGE_CLOSED) m_pages.PageClosed();
  return 0;
}

bool CHeadlessRun::event(QEvent* e) { return DispatchMessageEvent(e, this) || QObject::event(e); }
