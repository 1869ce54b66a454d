#pragma once
// The find bar over a page's receive area: a text, or hex pairs that match
// both the area's hex form of the bytes and their text in the page's code
// page; next and previous from the caret, wrapping at the ends; the match
// is selected (highlighted) and scrolled into view.

#include <QRegularExpression>
#include <QWidget>
#include <optional>

#include "core/codec/codepage.h"

class CRecvArea;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CFindBar : public QWidget {
  Q_OBJECT
 public:
  CFindBar(CRecvArea* area, QWidget* parent);

  // Shows the bar and puts the focus into its text, selected.
  void Open();
  // Finds the next (or previous) match and selects it. False when there is
  // none or the hex text is not whole pairs (the bar says which).
  bool Find(bool backward);

  QLineEdit* Edit() const { return m_edit; }
  QCheckBox* HexBox() const { return m_hex; }
  QPushButton* PrevButton() const { return m_prev; }
  QPushButton* NextButton() const { return m_next; }
  QPushButton* CloseButton() const { return m_close; }
  QLabel* StateLabel() const { return m_state; }

  // The expression for a search text: the text itself, or for hex pairs
  // (spaces ignored) their upper- or lower-case hex form with any spacing,
  // or their text in `cp`. nullopt for hex text that is not whole pairs and
  // for an empty text.
  static std::optional<QRegularExpression> Pattern(const QString& text, bool hex, CodePage cp);

 protected:
  void keyPressEvent(QKeyEvent* e) override;  // Esc closes, Enter finds the next

 private:
  CRecvArea* m_area;
  QLineEdit* m_edit;
  QCheckBox* m_hex;
  QPushButton* m_prev;
  QPushButton* m_next;
  QPushButton* m_close;
  QLabel* m_state;
};
