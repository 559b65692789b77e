// The maker's web addresses, shared by the help, website and update commands and the pages of
// a published tour, so that they all point at one host (the build's VELMORA_WEB_HOST).
#pragma once

#include <string>

namespace MakerSite {

// The host alone, as the Website menu item shows it.
std::string Host();
// "https://" and the host, without a trailing slash.
std::string HomeUrl();
// The support page: the help and feedback commands, and a tour page's help link.
std::string SupportUrl();
// The page that Check for Update forms.
std::string UpdateUrl();

}  // namespace MakerSite
