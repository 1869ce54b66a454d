#pragma once
// Encodings of the values in project and settings files.

#include <cstdint>
#include <string>
#include <string_view>

// C atoi: leading white space, optional sign, decimal digits up to the first
// other character; 0 when there is no number. Out-of-range values behave as
// glibc's (int)strtol does.
int AtoI(std::string_view text);
// "%d".
std::string FormatInt(long long value);
// "1" / "0"; reading: any number other than 0 is set.
std::string FormatFlag(bool set);
bool ReadFlag(std::string_view text);

// An IPv4 address in memory: first octet in the most significant byte.
// "%d.%d.%d.%d" from the most significant octet.
std::string FormatIp(std::uint32_t addr);
// A peer as events, labels and the send-to list name it: "192.168.1.5:502".
std::string FormatEndpoint(std::uint32_t addr, unsigned port);
// The page key `rip`: inet_addr rules, host order; a rejected text gives
// 255.255.255.255.
std::uint32_t ReadIpInetAddr(std::string_view text);
// The settings key `rIp`: scanf "%d.%d.%d.%d" into four numbers (an octet
// that cannot be read is 0).
struct Ip4Numbers {
  int o[4] = {0, 0, 0, 0};
};
Ip4Numbers ScanIp4(std::string_view text);
// The low 8 bits of each number.
std::uint32_t PackIp4(const Ip4Numbers& n);

// Send text: every CR LF pair becomes the six characters {\r\n} and back.
std::string EscapeSendText(std::string_view text);
std::string UnescapeSendText(std::string_view text);

// Cuts `text` to at most maxBytes bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);
