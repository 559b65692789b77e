/*
 * Builds each address from the one host constant, so a change there moves both.
 */
#include "app/MakerSite.h"

namespace {
const char* const kHost = "www.velmora.example";
}

namespace MakerSite {

std::string HomeUrl() { return std::string("https://") + kHost; }

std::string SupportUrl() { return HomeUrl() + "/support.php"; }

}  // namespace MakerSite
