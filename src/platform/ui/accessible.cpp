#include "platform/ui/accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QRadioButton>

namespace {

// A check box or radio button. Qt's own interface switches the box without
// a click, so the program's click handler would not run; here every action
// is a click.
class CAccessibleCheck : public QAccessibleWidget {
 public:
  CAccessibleCheck(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? StripMnemonic(button()->text()) : name;
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    if (const auto* box = qobject_cast<const QCheckBox*>(button()); box && box->checkState() == Qt::PartiallyChecked)
      s.checkStateMixed = true;
    else
      s.checked = button()->isChecked();
    s.pressed = button()->isDown();
    return s;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (widget()->isEnabled()) {
      names << toggleAction();
      if (role() == QAccessible::CheckBox) names << pressAction();
    }
    return names + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (action == toggleAction() || action == pressAction()) {
      if (widget()->isEnabled()) button()->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (className == QLatin1String("QCheckBox")) return new CAccessibleCheck(w, QAccessible::CheckBox);
  if (className == QLatin1String("QRadioButton")) return new CAccessibleCheck(w, QAccessible::RadioButton);
  // A combo box keeps Qt's own interface: on Linux its name is its current
  // item (the only part of it the AT-SPI bridge carries), and its label is
  // found through the relation that the label's buddy gives.
  return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Factory);
}

QString StripMnemonic(const QString& text) {
  QString s = text.section(QLatin1Char('\t'), 0, 0);
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == u'(' && i + 3 < s.size() && s[i + 1] == u'&' && s[i + 3] == u')' && s[i + 2] != u'&') {
      i += 3;  // the whole "(&X)"
      continue;
    }
    if (c == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += c;
  }
  return out;
}
