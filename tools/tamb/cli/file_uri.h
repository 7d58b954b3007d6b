// file:// URIs, as desktops pass files to thumbnailers (%u), taken as paths.
#pragma once

#include <string>

namespace tamb {

// The local path a file:// URI names (file:///p or file://localhost/p,
// percent-escapes decoded); any other text is returned as it is. A URI
// that would decode to a NUL or names another host stays as given, so
// that it fails as the file it is not.
std::string path_of(const std::string& name);

}  // namespace tamb
