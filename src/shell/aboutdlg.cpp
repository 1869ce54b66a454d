/*
 * Builds the about box and fills it from an AboutTexts value, taken from the build by default. The
 * constructor creates the label lines first and keeps them by control id in m_lines. OnInitDialog
 * then writes the texts into those labels, so it must run after they exist. The web line is a
 * CWebLabel, whose clicked() signal from the mouse or Space leads to OnClickWebAddress and the
 * shell.
 */
#include "shell/aboutdlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/ui/shellopen.h"
#include "shell/buildinfo.h"
#include "shell/icons.h"

// The initialiser is positional and all members are QStrings, so it must follow the declaration
// order in AboutTexts. A swapped pair would compile and show the wrong text.
AboutTexts AboutTexts::FromBuild() {
  using namespace buildinfo;
  auto u = [](const char* s) { return QString::fromUtf8(s); };
  return {u(kCaption), u(kVersion), u(kRevision), u(kBuildDate), u(kLicence), u(kMaker), u(kWebAddress), u(kRights)};
}

CWebLabel::CWebLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
  setPalette(pal);
}

// The release counts only inside the label, so a press dragged off the line before letting go
// opens nothing.
void CWebLabel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(e);
}

// Space opens the address; Return and Enter are the dialog's, which presses
// its default button.
void CWebLabel::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Space && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(e);
}

CAboutDlg::CAboutDlg(QWidget* parent, const AboutTexts& texts) : QDialog(parent), m_texts(texts) {
  setObjectName(QStringLiteral("AboutDlg"));
  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(QSize(48, 48)));
  icon->setAlignment(Qt::AlignTop);
  icon->setAccessibleName(QStringLiteral("程序图标"));

  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  // This list alone sets the order on screen: the ids are not ascending, and m_lines sorts by id.
  for (int id : {IDC_CAPTION, IDC_VERSION, IDC_REVISION, IDC_BUILT, IDC_LICENCE, IDC_WEB, IDC_RIGHTS, IDC_MAKER}) {
    QLabel* label = id == IDC_WEB ? new CWebLabel(this) : new QLabel(this);
    label->setObjectName(QStringLiteral("static%1").arg(id));
    // Plain text keeps a "<" in a build text from being taken as markup.
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(300);
    lines->addWidget(label);
    m_lines[id] = label;
  }
  auto* web = static_cast<CWebLabel*>(m_lines[IDC_WEB]);
  connect(web, &CWebLabel::clicked, this, &CAboutDlg::OnClickWebAddress);

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(12);
  top->addLayout(lines, 1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  ok->setAccessibleName(QStringLiteral("确定"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 20, 14, 14);
  root->addLayout(top);
  root->addSpacing(14);
  root->addWidget(buttons);
  OnInitDialog();
}

void CAboutDlg::OnInitDialog() {
  const AboutTexts& t = m_texts;
  m_lines[IDC_CAPTION]->setText(t.caption);
  m_lines[IDC_VERSION]->setText(QStringLiteral("版本：V%1").arg(t.version));
  m_lines[IDC_REVISION]->setText(QStringLiteral("修订：%1").arg(t.revision));
  // Without a maker only caption, version and revision get text. The web line needs both maker and
  // address: an address with an empty maker stays hidden.
  const bool contact = !t.maker.isEmpty();
  const bool web = contact && !t.web.isEmpty();
  m_lines[IDC_BUILT]->setText(contact ? QStringLiteral("构建日期：%1").arg(t.built) : QString());
  m_lines[IDC_LICENCE]->setText(contact ? QStringLiteral("许可证：%1").arg(t.licence) : QString());
  m_lines[IDC_WEB]->setText(web ? QStringLiteral("网址：%1").arg(t.web) : QString());
  m_lines[IDC_RIGHTS]->setText(contact ? t.rights : QString());
  m_lines[IDC_MAKER]->setText(contact ? QStringLiteral("出品：%1").arg(t.maker) : QString());
  for (auto& [id, label] : m_lines) label->setAccessibleName(label->text());
  m_lines[IDC_WEB]->setAccessibleDescription(web ? QStringLiteral("打开网址") : QString());
  // A disabled label gets no mouse or key input, so an empty web line cannot emit clicked().
  m_lines[IDC_WEB]->setEnabled(web);
  setWindowTitle(QStringLiteral("关于 %1").arg(t.caption));
  setAccessibleName(windowTitle());
}

QLabel* CAboutDlg::GetDlgItem(int id) const {
  const auto it = m_lines.find(id);
  return it == m_lines.end() ? nullptr : it->second;
}

void CAboutDlg::OnClickWebAddress() {
  // The same condition as in OnInitDialog, repeated because this method is public and can be
  // called without a click.
  if (m_texts.maker.isEmpty() || m_texts.web.isEmpty()) return;
  ShellOpen(QUrl(m_texts.web));
}
