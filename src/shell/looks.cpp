/*
 * Turns a look number into a Qt style key and a palette, and applies both to the application.
 * LookFor either builds the palette from seven colours with Build or takes the style's own through
 * StandardOf. ApplyLook then sets the style if needed and the palette in any case.
 */
#include "shell/looks.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace {

// LookFor fills this by position, so the order of the fields must not change.
struct Colours {
  QColor window, base, alternate, text, button, highlight, highlightedText;
};

QPalette Build(const Colours& c) {
  // This constructor derives the remaining shades, such as the bevel colours, from the button and
  // window colours; the calls below then fix the roles that matter.
  QPalette p(c.button, c.window);
  p.setColor(QPalette::Window, c.window);
  p.setColor(QPalette::Base, c.base);
  p.setColor(QPalette::AlternateBase, c.alternate);
  p.setColor(QPalette::Text, c.text);
  p.setColor(QPalette::WindowText, c.text);
  p.setColor(QPalette::ButtonText, c.text);
  p.setColor(QPalette::ToolTipBase, c.base);
  p.setColor(QPalette::ToolTipText, c.text);
  // A factor below 100 darkens: light text of 0xE8 (232) drops to about 140 at 60.
  p.setColor(QPalette::PlaceholderText, c.text.lighter(c.text.lightness() < 128 ? 250 : 60));
  p.setColor(QPalette::Highlight, c.highlight);
  p.setColor(QPalette::HighlightedText, c.highlightedText);
  p.setColor(QPalette::Link, c.highlight);
  const bool dark = c.window.lightness() < 128;
  const QColor disabled = dark ? QColor(0x80, 0x80, 0x80) : QColor(0x90, 0x90, 0x90);
  // Must follow the calls above, because setColor without a group writes all groups, the disabled
  // one included.
  for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

// Creates the style just to read its palette and deletes it again. An unknown key yields the
// application's current palette.
QPalette StandardOf(const QString& key) {
  QStyle* s = QStyleFactory::create(key);
  if (!s) return QApplication::palette();
  const QPalette standard = s->standardPalette();
  delete s;
  // Every role set explicitly, so the platform theme fills in nothing.
  QPalette p;
  for (int g = 0; g < QPalette::NColorGroups; ++g)
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto group = static_cast<QPalette::ColorGroup>(g);
      const auto role = static_cast<QPalette::ColorRole>(r);
      p.setBrush(group, role, standard.brush(group, role));
    }
  return p;
}

}  // namespace

LookInfo LookFor(UINT id) {
  const QString fusion = QStringLiteral("Fusion");
  const QString windows = QStringLiteral("Windows");
  switch (id) {
    case 210:  // Windows 2000: the plain style as it comes
      return {windows, StandardOf(windows)};
    case 211:  // Office XP: flat grey with a lavender selection
      return {windows, Build({QColor(0xF1, 0xEF, 0xE9), Qt::white, QColor(0xF7, 0xF6, 0xF3), Qt::black,
                              QColor(0xE3, 0xE1, 0xDA), QColor(0xB6, 0xBD, 0xD2), Qt::black})};
    case 212:  // Windows XP: beige with the Luna blue selection
      return {fusion, Build({QColor(0xEC, 0xE9, 0xD8), Qt::white, QColor(0xF5, 0xF4, 0xEA), Qt::black,
                             QColor(0xE3, 0xDF, 0xC9), QColor(0x31, 0x6A, 0xC5), Qt::white})};
    case 213:  // Office 2003: light blue with an amber selection
      return {fusion, Build({QColor(0xD6, 0xE5, 0xF7), Qt::white, QColor(0xEA, 0xF1, 0xFB), Qt::black,
                             QColor(0xC3, 0xDA, 0xF9), QColor(0xF7, 0xC3, 0x6C), Qt::black})};
    case 214:  // Visual Studio 2005: Fusion as it comes
      return {fusion, StandardOf(fusion)};
    case 216:  // Office 2007 black: dark with an orange selection
      return {fusion, Build({QColor(0x35, 0x35, 0x38), QColor(0x24, 0x24, 0x26), QColor(0x2E, 0x2E, 0x31),
                             QColor(0xE8, 0xE8, 0xE8), QColor(0x43, 0x43, 0x47), QColor(0xD9, 0x82, 0x2B),
                             Qt::white})};
    case 217:  // Office 2007 silver
      return {fusion, Build({QColor(0xE2, 0xE5, 0xEA), Qt::white, QColor(0xF0, 0xF2, 0xF5), QColor(0x20, 0x24, 0x2A),
                             QColor(0xD0, 0xD5, 0xDC), QColor(0x7D, 0x8A, 0x9E), Qt::white})};
    case 218:  // Office 2007 aqua
      return {fusion, Build({QColor(0xD5, 0xEC, 0xE9), Qt::white, QColor(0xEA, 0xF6, 0xF4), QColor(0x10, 0x2A, 0x28),
                             QColor(0xBE, 0xE0, 0xDB), QColor(0x2A, 0x9D, 0x93), Qt::white})};
    // Shares its result with every unknown id, so the caller always gets a usable look.
    case 215:  // Office 2007 blue
    default:
      return {fusion, Build({QColor(0xD4, 0xE3, 0xF4), Qt::white, QColor(0xE9, 0xF0, 0xFA), QColor(0x15, 0x42, 0x8B),
                             QColor(0xC0, 0xD5, 0xEF), QColor(0x3D, 0x7F, 0xD1), Qt::white})};
  }
}

void ApplyLook(UINT id) {
  const LookInfo look = LookFor(id);
  QStyle* current = QApplication::style();
  if (!current || current->name().compare(look.style, Qt::CaseInsensitive) != 0) {
    // QApplication takes ownership of the new style. If none can be created, the old one stays and
    // still gets the new palette.
    if (QStyle* s = QStyleFactory::create(look.style)) QApplication::setStyle(s);
  }
  // Needed even when the style stays: going from 212 to 213 keeps Fusion and changes colours only.
  QApplication::setPalette(look.palette);
}
