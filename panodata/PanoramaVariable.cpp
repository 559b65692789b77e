/*
 * Connects script names with the elements of image variables. The coded catalogue macro is
 * expanded once into a lookup table and once into a builder and a name test per variable, so both
 * follow the same list of codes. Builders go through enterCodes and name tests through
 * scriptElementIndex, and both find their row with rowOf.
 */
#include "panodata/PanoramaVariable.h"

#include <algorithm>

namespace ZerivBase {

std::ostream& Variable::print(std::ostream& o) const {
  o << name;
  o.precision(15);
  o << value;
  return o;
}

namespace {

enum class Match { EXACT, FIRST_LETTER };

struct CodedRow {
  ImageVariableId id;
  Match match;
  std::vector<std::string> codes;
};

const std::vector<CodedRow>& codedRows() {
  // Built on the first call and constant afterwards, so the pointers rowOf hands out stay valid.
  static const std::vector<CodedRow> rows = {
#define ZERIV_CODED_ROW(name, match, ...) {IVE_##name, Match::match, {__VA_ARGS__}},
      ZERIV_CODED_IMAGE_VARIABLES(ZERIV_CODED_ROW)
#undef ZERIV_CODED_ROW
  };
  return rows;
}

const CodedRow* rowOf(ImageVariableId id) {
  for (const CodedRow& row : codedRows())
    if (row.id == id) return &row;
  return nullptr;
}

int indexIn(const CodedRow& row, const std::string& name) {
  for (std::size_t i = 0; i < row.codes.size(); ++i) {
    const std::string& code = row.codes[i];
    // The emptiness test guards name[0]. For RadialDistortion "cx" matches "c" and gives 2, while
    // an EXACT row would refuse it.
    const bool hit = row.match == Match::EXACT ? name == code
                                               : !name.empty() && name[0] == code[0];
    if (hit) return static_cast<int>(i);
  }
  return -1;
}

template <class T>
void enterCodes(ImageVariableId id, const T& value, NamedVariables& vars) {
  const CodedRow& row = *rowOf(id);
  // The shorter of codes and values decides: three EMoRParams values enter Ra, Rb and Rc only. The
  // row pointer is used unchecked because the callers are generated from the same list as the
  // table.
  const std::size_t n = std::min(row.codes.size(), ScriptElements<T>::count(value));
  for (std::size_t i = 0; i < n; ++i)
    vars.insert({row.codes[i], Variable(row.codes[i], ScriptElements<T>::get(value, i))});
}

}  // namespace

int scriptElementIndex(ImageVariableId id, const std::string& name) {
  const CodedRow* row = rowOf(id);
  return row ? indexIn(*row, name) : -1;
}

#define ZERIV_DEFINE_CODED(name, match, ...)                                                   \
  void addVariables##name(const LinkedImageVariable<ImageVariableType<IVE_##name>::type>& var, \
                          NamedVariables& vars) {                                              \
    enterCodes(IVE_##name, var.getValue(), vars);                                              \
  }                                                                                            \
  bool isNameOf##name(const std::string& name_) { return scriptElementIndex(IVE_##name, name_) >= 0; }
ZERIV_CODED_IMAGE_VARIABLES(ZERIV_DEFINE_CODED)
#undef ZERIV_DEFINE_CODED

bool isNameOfNone(const std::string&) { return false; }

NameTest nameTestOf(int id) {
  // The table is indexed by id, so the catalogue must list its entries in id order.
  static const NameTest tests[imageVariableCount] = {
#define ZERIV_TEST_CODED(name) &isNameOf##name
#define ZERIV_TEST_PLAIN(name) &isNameOfNone
#define ZERIV_TEST_ROW(name, type, def, group, coded) ZERIV_TEST_##coded(name),
      ZERIV_IMAGE_VARIABLES(ZERIV_TEST_ROW)
#undef ZERIV_TEST_ROW
#undef ZERIV_TEST_PLAIN
#undef ZERIV_TEST_CODED
  };
  return id >= 0 && id < imageVariableCount ? tests[id] : &isNameOfNone;
}

bool containsName(const std::set<std::string>& names, const std::string& name) {
  return names.count(name) != 0;
}

}  // namespace ZerivBase
