#pragma once
// Ports and remote address of a newly added page (plain 32-bit signed
// arithmetic; no range checks; steps may be negative).

#include <cstdint>

#include "core/ini/values.h"

// The settings of `proj` (their defaults stand in the settings schema).
struct NewPageInputs {
  int lPort = 0, lportStep = 0;
  bool autoLport = false;
  int rPort = 0, rportStep = 0;
  bool autoRport = false;
  Ip4Numbers rIp;  // as scanned from `rIp`
  bool autoRIp = false;
  int ripStep = 0;
};

struct NewPagePorts {
  std::uint32_t localPort;   // may leave 0..65535
  std::uint32_t remotePort;
  std::uint32_t remoteIp;    // first octet most significant
};

// n: the id of the page being added. The last octet grows by n * ripStep and
// wraps within itself (low 8 bits), never carrying into the third.
NewPagePorts ComputeNewPagePorts(const NewPageInputs& in, int n);
