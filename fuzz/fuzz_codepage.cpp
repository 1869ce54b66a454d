// Decodes arbitrary bytes in either code page, whole and in pieces, and
// checks that the pieces give the whole text, that the text is valid UTF-8,
// that encoding and decoding it again changes nothing more, and that a cut
// keeps to its byte budget without splitting a character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codec/codepage.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// Input: a byte that picks the code page (low bit), the split point and the
// cut budget, then the bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const CodePage cp = data[0] & 1 ? CodePage::Gb18030 : CodePage::Utf8;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string whole = DecodeText(bytes, cp);
  Check(IsValidUtf8(whole));
  if (cp == CodePage::Utf8 && IsValidUtf8(bytes)) Check(whole == bytes);

  const std::size_t split = bytes.empty() ? 0 : (data[0] >> 1) % (bytes.size() + 1);
  TextDecoder dec(cp);
  std::string pieces;
  dec.Decode(bytes.substr(0, split), &pieces);
  dec.Decode(bytes.substr(split), &pieces);
  dec.Flush(&pieces);
  Check(pieces == whole);
  std::string single;
  for (char c : bytes) dec.Decode(std::string_view(&c, 1), &single);
  dec.Flush(&single);
  Check(single == whole);

  const std::string again = DecodeText(EncodeText(whole, cp), cp);
  Check(DecodeText(EncodeText(again, cp), cp) == again);
  Check(EncodedLength(whole, cp) == EncodeText(whole, cp).size());

  const std::size_t budget = data[0] >> 1;
  const std::string cut = CutText(whole, cp, budget);
  Check(whole.compare(0, cut.size(), cut) == 0);
  Check(EncodedLength(cut, cp) <= budget);
  if (cut.size() < whole.size()) {
    // The next character would not have fitted.
    std::size_t next = cut.size() + 1;
    while (next < whole.size() && (static_cast<unsigned char>(whole[next]) & 0xC0) == 0x80) ++next;
    Check(EncodedLength(whole.substr(0, next), cp) > budget);
  }
  return 0;
}
