#pragma once
// The about box: the program caption, version, source revision, build date
// and licence, the copyright and the maker; a web address, when the build
// has one, in blue and clickable. Lines without a text stay empty, so the
// layout does not move.

#include <QDialog>
#include <QLabel>
#include <QString>
#include <map>

// The texts the box shows; FromBuild() takes the build-time texts.
struct AboutTexts {
  QString caption, version, revision, built, licence, maker, web, rights;
  static AboutTexts FromBuild();
};

// The web-address line: a label that reports clicks (and Space when
// focused; Return stays the dialog's default button).
class CWebLabel : public QLabel {
  Q_OBJECT
 public:
  explicit CWebLabel(QWidget* parent = nullptr);
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  // Control ids of the about box's lines, top to bottom.
  enum : int { IDC_CAPTION = 1032, IDC_VERSION = 1018, IDC_REVISION = 1019, IDC_BUILT = 1020, IDC_LICENCE = 1021,
               IDC_WEB = 1022, IDC_RIGHTS = 1023, IDC_MAKER = 1024 };

  explicit CAboutDlg(QWidget* parent = nullptr, const AboutTexts& texts = AboutTexts::FromBuild());
  QLabel* GetDlgItem(int id) const;  // one of the ids above, or null
  void OnClickWebAddress();          // opens the web address, if there is one

 private:
  void OnInitDialog();
  AboutTexts m_texts;
  std::map<int, QLabel*> m_lines;
};
