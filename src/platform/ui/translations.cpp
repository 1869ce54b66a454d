#include "platform/ui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {
// Turns null when the translator is deleted, here or by its parent application, so a later install
// loads afresh.
QPointer<QTranslator> g_translator;
}

bool InstallChineseTranslations() {
  if (g_translator) return true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  g_translator = translator;
  return true;
}

void RemoveChineseTranslations() {
  if (!g_translator) return;
  QCoreApplication::removeTranslator(g_translator);
  delete g_translator.data();
}

QLocale ChineseLocale() { return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China); }

void UseChineseLocale() { QLocale::setDefault(ChineseLocale()); }
