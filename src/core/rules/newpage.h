#pragma once
// Ports and remote address of a newly added page (plain 32-bit signed
// arithmetic; no range checks; steps may be negative).

#include <cstdint>

#include "core/ini/values.h"

struct NewPageInputs {
  int lPort = 5000, lportStep = 1;
  bool autoLport = true;
  int rPort = 4000, rportStep = 1;
  bool autoRport = true;
  Ip4Numbers rIp;  // as scanned from `rIp`
  bool autoRIp = false;
  int ripStep = 1;
};

struct NewPagePorts {
  std::uint32_t localPort;   // may leave 0..65535
  std::uint32_t remotePort;
  std::uint32_t remoteIp;    // first octet most significant
};

// n: the id of the page being added. The last octet grows by n * ripStep and
// wraps within itself (low 8 bits), never carrying into the third.
NewPagePorts ComputeNewPagePorts(const NewPageInputs& in, int n);
