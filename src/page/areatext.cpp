#include "page/areatext.h"

#include <QStringDecoder>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/codec/hex.h"
#include "core/codec/timestamp.h"
#include "core/log/logtext.h"

namespace areatext {

namespace {

constexpr char kRecvMarker[] = "收→◆";
constexpr char kSendMarker[] = "发→◇";
constexpr char kLineSepUtf8[] = "\xE2\x80\xA8";

void AppendTimeStamp(QByteArray& out) {
  char stamp[kTimeStampMax];
  out.append(stamp, static_cast<qsizetype>(WriteTimeStamp(stamp)));
}

// Plain ASCII, the common case. Returns the member-form length appended
// (every break as its own bytes), or -1 (and nothing appended) when a byte
// is not ASCII. The codes of the breaks go to `codes` once one of them is
// not CR LF (a block of CR LF only needs no record).
qsizetype AppendAsciiText(QByteArray& out, const char* p, qsizetype n, std::string* codes) {
  const qsizetype start = out.size();
  const std::size_t codesStart = codes->size();
  out.resize(start + 3 * n);  // every byte a line break at worst
  char* const begin = out.data() + start;
  char* o = begin;
  qsizetype breaks = 0;
  qsizetype breakBytes = 0;
  bool recording = false;
  qsizetype i = 0;
  while (i < n) {
    // Up to the next CR, LF or non-ASCII byte, 16 bytes at a time.
    qsizetype run = i;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (run + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
      const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), v));
      if (hits) {
        run += __builtin_ctz(static_cast<unsigned>(hits));
        break;
      }
      run += 16;
    }
#endif
    while (run < n) {
      const unsigned char c = static_cast<unsigned char>(p[run]);
      if (c == '\r' || c == '\n' || c >= 0x80) break;
      ++run;
    }
    std::memcpy(o, p + i, static_cast<std::size_t>(run - i));
    o += run - i;
    i = run;
    if (i == n) break;
    const char c = p[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out.truncate(start);
      codes->resize(codesStart);
      return -1;
    }
    o[0] = kLineSepUtf8[0];
    o[1] = kLineSepUtf8[1];
    o[2] = kLineSepUtf8[2];
    o += 3;
    ++breaks;
    if (c == '\r' && i + 1 < n && p[i + 1] == '\n') {
      if (recording) codes->push_back(kCrLf);
      breakBytes += 2;
      ++i;
    } else {
      if (!recording) {
        codes->append(static_cast<std::size_t>(breaks - 1), kCrLf);
        recording = true;
      }
      codes->push_back(c == '\r' ? 'r' : 'n');
      breakBytes += 1;
    }
    ++i;
  }
  out.truncate(start + (o - begin));
  return (o - begin) - 3 * breaks + breakBytes;
}

// Appends decoded text `s` in widget form, every line break (CR LF, a lone
// CR or LF, the Unicode separators) one U+2028 whose code goes to `codes`.
// Returns the member-form length appended (unless `counted`).
qsizetype AppendBrokenText(QByteArray& out, const QString& s, std::string* codes, CodePage cp,
                           bool counted = true) {
  QString t;
  t.reserve(s.size() + 16);
  qsizetype adjust = 0;  // MemberLength counts a separator as 2
  for (qsizetype i = 0; i < s.size(); ++i) {
    qsizetype chars = 0;
    const char code = BreakAt(s, i, &chars);
    if (code) {
      t.append(QChar(QChar::LineSeparator));
      codes->push_back(code);
      adjust += BreakBytes(code, cp) - 2;
      i += chars - 1;
    } else {
      t.append(s.at(i));
    }
  }
  out.append(t.toUtf8());
  return counted ? MemberLength(t, cp) + adjust : 0;
}

// Appends `n` bytes of data text of a UTF-8 page in widget form: valid
// UTF-8 (invalid sequences decoded as the widget decodes them). Returns the
// member-form length appended.
qsizetype AppendDisplayText(QByteArray& out, const char* p, qsizetype n, std::string* codes) {
  const qsizetype ascii = AppendAsciiText(out, p, n, codes);
  if (ascii >= 0) return ascii;
  // Decoded as inside its block: a BOM is a character like any other, and
  // a sequence cut short is read as one followed by the block's line break.
  QStringDecoder dec(QStringConverter::Utf8,
                     QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QByteArray bytes(p, n);
  bytes.append('\n');
  QString s = dec.decode(bytes);
  s.chop(1);
  return AppendBrokenText(out, s, codes, CodePage::Utf8);
}

// The same for a GB18030 page, through its endpoint's decoder; `ends` when
// the stream's text ends with these bytes (a zero byte followed).
qsizetype AppendStreamText(QByteArray& out, const char* p, qsizetype n, bool ends, std::string* codes,
                           CodePage cp, TextDecoder* dec) {
  if (!dec->HasPending()) {
    const qsizetype ascii = AppendAsciiText(out, p, n, codes);
    if (ascii >= 0) {
      if (ends) dec->Reset();
      return ascii;
    }
  }
  std::string text;
  dec->Decode(std::string_view(p, static_cast<std::size_t>(n)), &text);
  if (ends) dec->Flush(&text);
  AppendBrokenText(out, QString::fromStdString(text), codes, cp, false);
  // Every break of the decoded text is in its member form already.
  return static_cast<qsizetype>(EncodedLength(text, cp));
}

// Member-form length of the ASCII header of a block and its marker.
qsizetype HeaderLength(const char* p, qsizetype n, CodePage cp) {
  if (cp == CodePage::Utf8) return n;
  return static_cast<qsizetype>(EncodedLength(std::string_view(p, static_cast<std::size_t>(n)), cp));
}

}  // namespace

qsizetype MemberLength(QStringView s, CodePage cp) {
  if (cp == CodePage::Utf8) return MemberLength(s);
  qsizetype separators = 0;
  bool ascii = true;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    if (u >= 0x80) ascii = false;
    if (u == kLineSep || u == kParaSep) ++separators;
  }
  if (ascii) return s.size();
  const QByteArray u8 = s.toUtf8();
  const std::size_t n = EncodedLength(std::string_view(u8.constData(), static_cast<std::size_t>(u8.size())), cp);
  // A separator stands for CR LF (2), not for its own encoding.
  return static_cast<qsizetype>(n) - separators * (BreakBytes('L', cp) - 2);
}

qsizetype MemberLength(QStringView s) {
  qsizetype n = 0;
  const qsizetype size = s.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t u = s[i].unicode();
    if (u < 0x80) {
      n += 1;
    } else if (u == 0x2029 || u == 0x2028) {
      n += 2;
    } else if (u < 0x800) {
      n += 2;
    } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(s[i + 1].unicode())) {
      n += 4;
      ++i;
    } else if (QChar::isSurrogate(u)) {
      n += 1;  // an unpaired half is written as '?'
    } else {
      n += 3;
    }
  }
  return n;
}


char BreakAt(QStringView s, qsizetype i, qsizetype* chars) {
  *chars = 1;
  switch (s[i].unicode()) {
    case u'\r':
      if (i + 1 < s.size() && s[i + 1] == u'\n') {
        *chars = 2;
        return kCrLf;
      }
      return 'r';
    case u'\n':
      return 'n';
    case kLineSep:
      return 'L';
    case kParaSep:
      return 'P';
    case 0xFDD0:
      return 'B';
    case 0xFDD1:
      return 'E';
    default:
      *chars = 0;
      return 0;
  }
}

QStringView BreakText(char code) {
  switch (code) {
    case 'r': return u"\r";
    case 'n': return u"\n";
    case 'L': return u"\u2028";
    case 'P': return u"\u2029";
    case 'B': return u"\uFDD0";
    case 'E': return u"\uFDD1";
    default: return u"\r\n";
  }
}

int BreakBytes(char code, CodePage cp) {
  switch (code) {
    case 'r':
    case 'n':
      return 1;
    case 'L':
    case 'P':
    case 'B':
    case 'E':
      return cp == CodePage::Utf8 ? 3 : 4;  // none of them is a 2-byte GB18030 code
    default:
      return 2;
  }
}

bool NeedsRecord(const std::string& codes) { return codes.find_first_not_of(kCrLf) != std::string::npos; }

qsizetype CodesLengthAdjust(const std::string& codes, CodePage cp) {
  qsizetype n = 0;
  for (const char c : codes) n += BreakBytes(c, cp) - 2;
  return n;
}

QString WidgetText(const QString& text, BreakRecords* records) {
  QString out;
  out.reserve(text.size());
  std::string codes;
  int para = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    qsizetype n = 0;
    const char code = BreakAt(text, i, &n);
    if (!code) continue;
    out.append(QStringView(text).mid(start, i - start));
    if (code == kCrLf) {
      out.append(QLatin1Char('\n'));
      if (!codes.empty()) records->emplace_back(para, std::move(codes));
      codes.clear();
      ++para;
    } else {
      out.append(QChar(kLineSep));
      codes.push_back(code);
    }
    i += n - 1;
    start = i + 1;
  }
  out.append(QStringView(text).mid(start));
  if (!codes.empty()) records->emplace_back(para, std::move(codes));
  return out;
}

namespace {

// Widget-form text of the escaped data (logtext::EscapeText); returns its
// member-form length.
qsizetype AppendEscapedText(QByteArray& out, const char* p, qsizetype n, std::string* codes, CodePage cp) {
  const std::string text = logtext::EscapeText(std::string_view(p, static_cast<std::size_t>(n)), cp);
  const qsizetype ascii = AppendAsciiText(out, text.data(), static_cast<qsizetype>(text.size()), codes);
  return ascii >= 0 ? ascii : AppendBrokenText(out, QString::fromStdString(text), codes, cp);
}

// One block: stamp, label, marker, data, end. A null `dec` decodes the
// block's text on its own.
qsizetype AppendBlock(QByteArray& out, QByteArrayView marker, const char* p, qsizetype n, bool hex, bool escape,
                      std::string* codes, CodePage cp, TextDecoder* dec, QByteArrayView source, qsizetype* dataAt) {
  const qsizetype start = out.size();
  AppendTimeStamp(out);
  if (!source.isEmpty()) {
    out.append(source);
    out.append(' ');
  }
  out.append(marker);
  qsizetype memberLen = HeaderLength(out.constData() + start, out.size() - start, cp);
  if (dataAt) *dataAt = out.size() - start;
  if (hex) {
    if (dec) dec->Reset();  // the bytes shown as hex are not text
    const std::string pairs = FormatHex(std::string_view(p, static_cast<std::size_t>(n)));
    out.append(pairs.data(), static_cast<qsizetype>(pairs.size()));
    memberLen += static_cast<qsizetype>(pairs.size());
  } else if (escape) {
    if (dec) dec->Reset();  // each block's bytes are escaped on their own
    memberLen += AppendEscapedText(out, p, n, codes, cp);
  } else {
    // The text ends at the first zero byte; the rest is not shown.
    const void* zero = std::memchr(p, 0, static_cast<std::size_t>(n));
    const qsizetype textLen = zero ? static_cast<const char*>(zero) - p : n;
    if (cp != CodePage::Utf8) {
      TextDecoder own(cp);
      memberLen += AppendStreamText(out, p, textLen, zero != nullptr || !dec, codes, cp, dec ? dec : &own);
    } else {
      memberLen += AppendDisplayText(out, p, textLen, codes);
    }
  }
  out.append('\n');  // the block's CR LF: its paragraph ends
  return memberLen + 2;
}

}  // namespace

qsizetype AppendReceivedBlock(QByteArray& out, const char* p, qsizetype n, bool hex, std::string* codes,
                              CodePage cp, TextDecoder* dec, QByteArrayView source, bool escape,
                              qsizetype* dataAt) {
  return AppendBlock(out, QByteArrayView(kRecvMarker, sizeof kRecvMarker - 1), p, n, hex, escape, codes, cp, dec,
                     source, dataAt);
}

qsizetype AppendEchoBlock(QByteArray& out, const char* p, qsizetype n, bool hex, std::string* codes, CodePage cp,
                          QByteArrayView target, bool escape, qsizetype* dataAt) {
  return AppendBlock(out, QByteArrayView(kSendMarker, sizeof kSendMarker - 1), p, n, hex, escape, codes, cp,
                     nullptr, target, dataAt);
}

void AppendRecordBlock(QByteArray& out, QByteArrayView header, const char* p, qsizetype n, CodePage cp) {
  out.append(header);
  std::string codes;
  AppendEscapedText(out, p, n, &codes, cp);
  out.append('\n');
}

}  // namespace areatext
