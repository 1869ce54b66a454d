#pragma once
// The build-time texts: chosen here once, used by the title, the about box,
// the profile and --version. All UTF-8. A text the project does not have
// (a web address) is empty, and the about box leaves its line out.

namespace buildinfo {
extern const char* const kProductTitle;  // the application's name in the profile
extern const char* const kCaption;       // the program caption
extern const char* const kMaker;         // the maker's name; "" leaves only the first three lines
extern const char* const kVersion;       // the project's version
extern const char* const kRevision;      // source revision (git describe), "unknown" outside git
extern const char* const kBuildDate;     // YYYY-MM-DD, when the build was configured
extern const char* const kLicence;       // the licence's short name (see LICENSE)
extern const char* const kWebAddress;    // "" while the project has none
extern const char* const kRights;        // the copyright line of LICENSE
}  // namespace buildinfo
