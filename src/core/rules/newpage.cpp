/*
 * Works out a new page's ports and remote address from the base values, each grown by step times
 * page id when its switch is on.
 */
#include "core/rules/newpage.h"

namespace {

// 32-bit signed arithmetic that wraps instead of overflowing.
std::uint32_t Step(int base, bool apply, int step, int n) {
  std::uint32_t v = static_cast<std::uint32_t>(base);
  if (apply) v += static_cast<std::uint32_t>(step) * static_cast<std::uint32_t>(n);
  return v;
}

}  // namespace

NewPagePorts ComputeNewPagePorts(const NewPageInputs& in, int n) {
  NewPagePorts p{};
  p.localPort = Step(in.lPort, in.autoLport, in.lportStep, n);
  p.remotePort = Step(in.rPort, in.autoRport, in.rportStep, n);
  Ip4Numbers ip = in.rIp;
  // 250 with step 1 and n = 10 gives 260, packed as 4.
  ip.o[3] = static_cast<int>(Step(ip.o[3], in.autoRIp, in.ripStep, n));
  p.remoteIp = PackIp4(ip);
  return p;
}
