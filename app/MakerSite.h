// The maker's web addresses, shared by the help and website commands and the pages of a
// published tour, so that they all point at one host.
#pragma once

#include <string>

namespace MakerSite {

// "https://" and the host, without a trailing slash.
std::string HomeUrl();
// The support page: the help and feedback commands, and a tour page's help link.
std::string SupportUrl();

}  // namespace MakerSite
