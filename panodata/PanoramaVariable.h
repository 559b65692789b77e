// The named view of an image's variables: `Variable` (a script name with a double
// value), the table `NamedVariables` keyed by script name, the builders that fill a table from
// an image variable, and the name tests that tell which image variable a script name addresses.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "panodata/ImageVariable.h"
#include "panodata/image_variables.h"

namespace ZerivBase {

// A script name with a double value, as the optimiser and the script see one image variable.
class Variable {
 public:
  Variable(const std::string& name, double value) : name(name), value(value) {}
  virtual ~Variable() = default;

  // The name, then the value with 15 significant digits ("r50"); the precision stays set.
  virtual std::ostream& print(std::ostream& o) const;

  const std::string& getName() const { return name; }
  double getValue() const { return value; }
  void setValue(double v) { value = v; }

 private:
  std::string name;
  double value;
};

// One image's optimisable variables, by script name in byte-wise order.
using NamedVariables = std::map<std::string, Variable>;
// One table per image, entry i for image i.
using NamedVariablesVector = std::vector<NamedVariables>;

// The value type and default of every catalogue entry, by id.
template <ImageVariableId id>
struct ImageVariableType;
#define ZERIV_IV_TYPE(name, type_, def, group, coded)         \
  template <>                                                 \
  struct ImageVariableType<IVE_##name> {                      \
    using type = type_;                                       \
    static type defaultValue() { return def; }                \
  };
ZERIV_IMAGE_VARIABLES(ZERIV_IV_TYPE)
#undef ZERIV_IV_TYPE

// The 17 image variables with script codes, in catalogue order, with their codes. EXACT: a name
// is accepted when it equals one of the codes; FIRST_LETTER: when its first character is the
// first character of one of them (RadialDistortion accepts "cx" as element 2).
// clang-format off
#define ZERIV_CODED_IMAGE_VARIABLES(ENTRY)                                  \
  ENTRY(HFOV, EXACT, "v")                                                   \
  ENTRY(EMoRParams, EXACT, "Ra", "Rb", "Rc", "Rd", "Re")                    \
  ENTRY(ExposureValue, EXACT, "Eev")                                        \
  ENTRY(WhiteBalanceRed, EXACT, "Er")                                       \
  ENTRY(WhiteBalanceBlue, EXACT, "Eb")                                      \
  ENTRY(Roll, EXACT, "r")                                                   \
  ENTRY(Pitch, EXACT, "p")                                                  \
  ENTRY(Yaw, EXACT, "y")                                                    \
  ENTRY(X, EXACT, "TrX")                                                    \
  ENTRY(Y, EXACT, "TrY")                                                    \
  ENTRY(Z, EXACT, "TrZ")                                                    \
  ENTRY(J, EXACT, "j")                                                      \
  ENTRY(RadialDistortion, FIRST_LETTER, "a", "b", "c")                      \
  ENTRY(RadialDistortionCenterShift, EXACT, "d", "e")                       \
  ENTRY(Shear, EXACT, "g", "t")                                             \
  ENTRY(RadialVigCorrCoeff, EXACT, "Va", "Vb", "Vc", "Vd")                  \
  ENTRY(RadialVigCorrCenterShift, EXACT, "Vx", "Vy")
// clang-format on

// Builders: enter the variable's codes with its current values; names already in the table keep
// their entries. Elements missing from a too short list are not entered.
#define ZERIV_DECLARE_BUILDER(name, match, ...)                                                \
  void addVariables##name(const LinkedImageVariable<ImageVariableType<IVE_##name>::type>& var, \
                          NamedVariables& vars);
ZERIV_CODED_IMAGE_VARIABLES(ZERIV_DECLARE_BUILDER)
#undef ZERIV_DECLARE_BUILDER

// Name tests: whether a script name addresses the variable; isNameOfNone is false for every name.
#define ZERIV_DECLARE_NAME_TEST(name, match, ...) bool isNameOf##name(const std::string& name_);
ZERIV_CODED_IMAGE_VARIABLES(ZERIV_DECLARE_NAME_TEST)
#undef ZERIV_DECLARE_NAME_TEST
bool isNameOfNone(const std::string& name);

// The name test of any catalogue entry (isNameOfNone for the 27 uncoded ones and for numbers
// outside 0..43), so that callers can apply the tests in catalogue order.
using NameTest = bool (*)(const std::string&);
NameTest nameTestOf(int id);

// The element of a coded variable that an accepted name addresses: the position of the name
// among the variable's codes ("Rc" 2, "e" 1, "Vy" 1), or for RadialDistortion the first letter
// counted from 'a' ("cx" 2). -1 when the variable does not accept the name.
int scriptElementIndex(ImageVariableId id, const std::string& name);

// Element access of the value types that carry codes: a double is one element, a list its
// entries, a point x then y. get and set require index < count(value).
template <class T>
struct ScriptElements;
template <>
struct ScriptElements<double> {
  static std::size_t count(const double&) { return 1; }
  static double get(const double& v, std::size_t) { return v; }
  static void set(double& v, std::size_t, double x) { v = x; }
};
template <class E>
struct ScriptElements<std::vector<E>> {
  static std::size_t count(const std::vector<E>& v) { return v.size(); }
  static double get(const std::vector<E>& v, std::size_t i) { return static_cast<double>(v[i]); }
  // float lists store the value rounded to single precision.
  static void set(std::vector<E>& v, std::size_t i, double x) { v[i] = static_cast<E>(x); }
};
template <>
struct ScriptElements<DoublePoint> {
  static std::size_t count(const DoublePoint&) { return 2; }
  static double get(const DoublePoint& p, std::size_t i) { return i == 0 ? p.x : p.y; }
  static void set(DoublePoint& p, std::size_t i, double x) { (i == 0 ? p.x : p.y) = x; }
};

// Whether the set holds the name.
bool containsName(const std::set<std::string>& names, const std::string& name);

}  // namespace ZerivBase
