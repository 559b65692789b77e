// The instance name that the stitchers' error lines carry.
#pragma once

#include <string>

namespace ZerivBase {
namespace Mosaic {

// "ns::Class<A, B>::f" from g++'s pretty name of a member of a class template over ImageType
// and AlphaType ("... ns::Class<ImageType, AlphaType>::f(...) [with ...; ImageType = A;
// AlphaType = B]"); the plain qualified name when the arguments are not found.
std::string stitcherInstanceName(const char* prettyFunction);

// An exception's text on one line: vigra's texts span several, which would split the line.
std::string singleLineText(const char* text);

}  // namespace Mosaic
}  // namespace ZerivBase
