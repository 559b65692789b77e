/*
 * Checks two things: how a compiler's full function signature is cut down to its qualified name,
 * and how that name, the source position and the message form one diagnostic line.
 */
#include "zeriv_utils/diagnostics.h"

#include <gtest/gtest.h>

namespace ZerivBase {
struct Probe {
  // The macro expands inside a class in a namespace, so the logged name has to carry both
  // qualifiers.
  static void warn() { ZERIV_WARN("could not find " << "x"); }
};
}  // namespace ZerivBase

TEST(Diagnostics, QualifiedName) {
  struct Case { const char* pretty; const char* name; } cases[] = {
      {"void ZerivBase::Foo::bar(int) const", "ZerivBase::Foo::bar"},
      {"int main()", "main"},
      {"std::vector<int, std::allocator<int> > ns::f(const std::map<int, int>&)", "ns::f"},
      {"bool ns::X<T>::operator()(int) [with T = int]", "ns::X<T>::operator()"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.name, zeriv_utils::qualifiedFunctionName(c.pretty)) << c.pretty;
}

TEST(Diagnostics, LineLayout) {
  std::ostringstream out;
  auto* old = zeriv_utils::setDiagnosticStream(&out);
  ZerivBase::Probe::warn();
  // The earlier stream goes back before the checks, so that nothing later writes to the local out.
  zeriv_utils::setDiagnosticStream(old);
  const std::string s = out.str();
  EXPECT_EQ(0u, s.find("WARN:  (tests/zeriv_utils/diagnostics_test.cpp:"));
  EXPECT_NE(std::string::npos, s.find(") ZerivBase::Probe::warn(): could not find x\n"));
  EXPECT_EQ("FATAL:  (a.cpp:3) f(): (): boom",
            zeriv_utils::formatDiagnostic(zeriv_utils::LogLevel::Fatal, "a.cpp", 3, "f", "boom"));
}
