#pragma once
// What the window shows of a text of any length (a page or project name,
// kept whole in the files and in memory). Widgets lay out and elide the
// whole of a text they are given, which for megabytes takes minutes: they
// get at most kDisplayChars characters, the rest replaced by "…". Costs
// O(kDisplayChars) whatever the length; never splits a surrogate pair.

#include <QString>

constexpr qsizetype kDisplayChars = 256;

QString DisplayText(const QString& text);
