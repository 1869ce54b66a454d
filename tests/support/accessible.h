#pragma once
// What Qt's accessibility interface gives a screen reader of a widget: its
// name, and the names of the labels it is related to (the Label relation,
// which the AT-SPI bridge exposes as "labelled-by").

#include <QAccessible>
#include <QStringList>
#include <QWidget>

inline QString AccessibleNameOf(QWidget* w) {
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
  return i ? i->text(QAccessible::Name) : QStringLiteral("<none>");
}

inline QStringList LabelsOf(QWidget* w) {
  QStringList names;
  if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w))
    for (const auto& [label, relation] : i->relations(QAccessible::Label)) names << label->text(QAccessible::Name);
  return names;
}
