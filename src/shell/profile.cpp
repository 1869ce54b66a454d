/*
 * Builds each CProfile on the same names, so separate instances share one store.
 */
#include "shell/profile.h"

#include "shell/buildinfo.h"

CProfile::CProfile()
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromUtf8("应用程序向导生成的本地应用程序"),
                QString::fromUtf8(buildinfo::kProductTitle)) {}
