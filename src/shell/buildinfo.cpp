#include "shell/buildinfo.h"

#ifndef ZARN_VERSION
#define ZARN_VERSION "0.0.0"
#endif

namespace buildinfo {
const char* const kProductTitle = "Zarn";
const char* const kCaption = "Zarn 网络调试助手";
const char* const kMaker = "Zarn Project";
const char* const kVersion = ZARN_VERSION;
const char* const kSerial = "ZARN-" ZARN_VERSION "-LINUX";
// The project publishes no phone line; the texts point at the mail address.
const char* const kPhone = "无（请发邮件联系）";
const char* const kEmail = "zarn@example.org";
const char* const kWebAddress = "https://example.org/zarn";
const char* const kRights = "Copyright © Zarn Project，保留所有权利";
}  // namespace buildinfo
