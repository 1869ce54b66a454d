/*
 * Cuts longer text to 255 units plus the ellipsis, or 254 when the cut would split a pair.
 */
#include "platform/displaytext.h"

QString DisplayText(const QString& text) {
  if (text.size() <= kDisplayChars) return text;
  qsizetype keep = kDisplayChars - 1;
  if (text.at(keep - 1).isHighSurrogate()) --keep;
  return text.left(keep) + QChar(0x2026);
}
