#include "platform/ui/accessible.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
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

// A combo box. Qt on Linux announces a combo box by its current item even
// when it has a name; here the name is its label and the item its value.
class CAccessibleCombo : public QAccessibleWidget {
 public:
  explicit CAccessibleCombo(QComboBox* w) : QAccessibleWidget(w, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? CurrentText() : name;
      }
      case QAccessible::Value:
        return CurrentText();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    const bool open = combo()->view() && combo()->view()->isVisible();
    s.expanded = open;
    s.collapsed = !open;
    s.editable = combo()->isEditable();
    return s;
  }

  int childCount() const override { return combo()->isEditable() && combo()->lineEdit() ? 2 : 1; }

  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(combo()->view());
    if (index == 1 && combo()->isEditable() && combo()->lineEdit())
      return QAccessible::queryAccessibleInterface(combo()->lineEdit());
    return nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == combo()->view()) return 0;
    if (combo()->isEditable() && child->object() == combo()->lineEdit()) return 1;
    return -1;
  }

  QStringList actionNames() const override {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      if (combo()->view() && combo()->view()->isVisible())
        combo()->hidePopup();
      else
        combo()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
  QString CurrentText() const {
    return combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text() : combo()->currentText();
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return nullptr;
  if (className == QLatin1String("QCheckBox")) return new CAccessibleCheck(w, QAccessible::CheckBox);
  if (className == QLatin1String("QRadioButton")) return new CAccessibleCheck(w, QAccessible::RadioButton);
  // Asked for while the widget is still being built (before it has its
  // name), so taken for every combo box; one without a name is announced
  // by its current item, as Qt does.
  if (className == QLatin1String("QComboBox")) return new CAccessibleCombo(static_cast<QComboBox*>(w));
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
