/*
 * Checks the ports and the remote address proposed for the n-th new page. The inputs come from the
 * settings reader applied to empty text, so the rules are tested together with the defaults they
 * get in practice. Each value is its base plus n steps if its switch is on, and the bare base
 * otherwise.
 */
#include "core/rules/newpage.h"

#include <gtest/gtest.h>

#include "core/settings/settings.h"

#include <climits>

namespace {

// What a settings file without `proj` gives.
NewPageInputs Fresh() { return settings::ReadNewPageSettings(CIniFile("")).ports; }

// The address stays the same for every n because its increment is off by default, while both ports
// step by 1.
TEST(NewPage, FreshDefaults) {
  for (int n = 1; n <= 4; ++n) {
    const NewPagePorts p = ComputeNewPagePorts(Fresh(), n);
    EXPECT_EQ(p.localPort, 5000u + n);
    EXPECT_EQ(p.remotePort, 4000u + n);
    EXPECT_EQ(p.remoteIp, 0xC0A80105u);
  }
}

TEST(NewPage, StepsAndSwitches) {
  struct Case {
    const char* what;
    NewPageInputs in;
    int n;
    // 32 bits wide, so that results outside the port range can be written down: 65535 + 2 is
    // expected as 65537, not cut to 16 bits.
    std::uint32_t localPort, remotePort, remoteIp;
  };
  // Each case changes its own fresh copy of the defaults, so no case depends on another.
  auto with = [](auto change) {
    NewPageInputs in = Fresh();
    change(in);
    return in;
  };
  // Only the last octet steps, without a carry: 250 + 2 * 10 = 270 keeps its low 8 bits, 14
  // (0x0E), and 5 - 10 = -5 becomes 0xFB. The same masking turns the octet 300 into 44 (0x2C).
  const Case cases[] = {
      {"negative local step", with([](NewPageInputs& i) { i.lportStep = -1; }), 3, 4997, 4003, 0xC0A80105u},
      {"no local increment", with([](NewPageInputs& i) { i.autoLport = false; }), 3, 5000, 4003, 0xC0A80105u},
      {"no remote increment", with([](NewPageInputs& i) { i.autoRport = false; i.rportStep = 7; }), 3, 5003, 4000,
       0xC0A80105u},
      {"remote step 10", with([](NewPageInputs& i) { i.rportStep = 10; }), 2, 5002, 4020, 0xC0A80105u},
      {"address step wraps last octet",
       with([](NewPageInputs& i) { i.rIp = ScanIp4("192.168.1.250"); i.autoRIp = true; i.ripStep = 10; }), 2, 5002,
       4002, 0xC0A8010Eu},
      {"address step negative",
       with([](NewPageInputs& i) { i.autoRIp = true; i.ripStep = -10; }), 1, 5001, 4001, 0xC0A801FBu},
      {"address step off", with([](NewPageInputs& i) { i.ripStep = 10; }), 2, 5002, 4002, 0xC0A80105u},
      {"octets keep low bits", with([](NewPageInputs& i) { i.rIp = ScanIp4("300.1.2.3"); }), 1, 5001, 4001,
       0x2C010203u},
      {"fourth page after a 3-page project", Fresh(), 4, 5004, 4004, 0xC0A80105u},
      {"port leaves range", with([](NewPageInputs& i) { i.lPort = 65535; }), 2, 65537, 4002, 0xC0A80105u},
      {"port below zero", with([](NewPageInputs& i) { i.lPort = 0; i.lportStep = -1; }), 1,
       static_cast<std::uint32_t>(-1), 4001, 0xC0A80105u},
      {"32-bit wrap", with([](NewPageInputs& i) { i.lPort = INT_MAX; i.lportStep = INT_MAX; }), 2, 0x7FFFFFFFu * 3u,
       4002, 0xC0A80105u},
  };
  for (const Case& c : cases) {
    const NewPagePorts p = ComputeNewPagePorts(c.in, c.n);
    EXPECT_EQ(p.localPort, c.localPort) << c.what;
    EXPECT_EQ(p.remotePort, c.remotePort) << c.what;
    EXPECT_EQ(p.remoteIp, c.remoteIp) << c.what;
  }
}

}  // namespace
