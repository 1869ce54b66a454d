#pragma once
// Hexadecimal transforms between byte blocks and the areas' texts. Texts are
// UTF-8 byte strings; every transform works byte by byte. Readers ignore
// every space (0x20) wherever it stands; no other white space is removed.

#include <optional>
#include <string>
#include <string_view>

// Every byte as "%02X " (upper case, unsigned), concatenated; "" for "".
std::string FormatHex(std::string_view bytes);

// The send area's hex text to bytes. Spaces removed, then consecutive 2-byte
// pairs from the start: a CR LF pair is skipped, any other pair is read as
// scanf "%02X" (leading white space skipped), low 8 bits, 0 when nothing is
// read. nullopt only when the text without spaces has an odd length.
std::optional<std::string> ParseSendHex(std::string_view text);

// Lenient reverse of FormatHex (clearing a hex check box). Spaces removed;
// each of the floor(len/2) pairs read as "%02X", a pair that reads nothing
// repeating the previous byte (0 before the first); the result stops before
// the first zero byte. Never fails.
std::string ParseHexPairs(std::string_view text);

// Upper-cases ASCII letters only (UTF-8 multibyte sequences are untouched).
std::string AsciiUpper(std::string_view text);
