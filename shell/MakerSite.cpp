/*
 * Joins the addresses as plain text, so the host must carry no scheme or trailing slash.
 */
#include "shell/MakerSite.h"

namespace MakerSite {

std::string Host() { return VELMORA_WEB_HOST; }

std::string HomeUrl() { return "https://" + Host(); }

std::string SupportUrl() { return HomeUrl() + "/support.php"; }

std::string UpdateUrl() { return HomeUrl() + "/ForSoftware/checkUpdate.php"; }

}  // namespace MakerSite
