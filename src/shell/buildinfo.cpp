/*
 * Defines the build-time texts, three taken from ZARN_ macros and the rest literals; the header's
 * extern declarations give these const pointers external linkage.
 */
#include "shell/buildinfo.h"

#include "buildinfo_gen.h"

namespace buildinfo {
const char* const kProductTitle = "Zarn";
const char* const kCaption = "Zarn 网络调试助手";
const char* const kMaker = "Zarn Project";
const char* const kVersion = ZARN_VERSION;
const char* const kRevision = ZARN_REVISION;
const char* const kBuildDate = ZARN_BUILD_DATE;
const char* const kLicence = "MIT";
const char* const kWebAddress = "";
const char* const kRights = "Copyright (c) 2026 Zarn developers";
}  // namespace buildinfo
