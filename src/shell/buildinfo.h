#pragma once
// The build-time texts: chosen here once, used by the title, the about box,
// the profile and --version. All UTF-8.

namespace buildinfo {
extern const char* const kProductTitle;  // the application's name in the profile
extern const char* const kCaption;       // the program caption
extern const char* const kMaker;         // the maker's name; "" hides the contact lines
extern const char* const kVersion;       // from the build (ZARN_VERSION)
extern const char* const kSerial;        // serial-number text
extern const char* const kPhone;
extern const char* const kEmail;
extern const char* const kWebAddress;  // opened when its about-box line is clicked
extern const char* const kRights;      // rights notice
}  // namespace buildinfo
