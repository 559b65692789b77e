/*
 * Writes and reads the "#zeriv_" lines, which store panorama options as a key and a value. One
 * table, optionRows, ties each key to a member of PanoramaOptions and to a form of text.
 * printOptionLines, readOptionLine and optionLineTexts all walk this table, so a new row is
 * written, read and, if it is a string, listed without further code. writeValue and readValue are
 * counterparts: they choose by the member's type first and by the row's Kind where the type is not
 * enough, and must be changed together.
 */
#include "panodata/script/ScriptOptionLines.h"

#include <sstream>
#include <limits>
#include <type_traits>
#include <variant>

#include "panodata/script/PTScriptParsing.h"

namespace ZerivBase {
namespace {

using Options = PanoramaOptions;

// Has to fit the member's type: OptionText and Word need a string, Number and WordChoice an
// integer, and WordChoice also needs a word list in its row.
enum class Kind {
  Number,      // decimal integer
  Bool,        // "true" / "false"
  Word,        // first word of the value
  OptionText,  // every word of the rest of the line, joined by single blanks
  WordChoice,  // one of a list of words, stored as its position
};

using Member = std::variant<unsigned int Options::*, int Options::*, bool Options::*,
                            std::string Options::*>;

// The position of a word is the number stored in the option, so inserting or reordering words
// changes what stored numbers mean.
struct WordList {
  std::vector<std::string> words;
  int writtenForOthers;  // the word written for a value outside the list
};

// Position 2 is kjblend, so a blender number outside 0 to 4 is written as that word.
const WordList blenderWords{{"none", "PTblender", "kjblend", "smartblend", "PTmasker"}, 2};
const WordList remapperWords{{"mosaic", "PTmender"}, 0};

struct OptionRow {
  const char* key;  // without "#zeriv_"
  Kind kind;
  Member member;
  const WordList* words = nullptr;
};

// The order of the rows is the order of the written lines. The keys are part of the file format:
// renaming one makes existing scripts lose that option, because unknown keys are skipped.
const std::vector<OptionRow>& optionRows() {
  static const std::vector<OptionRow> rows = {
      {"optimizeReferenceImage", Kind::Number, &Options::optimizeReferenceImage},
      {"blender", Kind::WordChoice, &Options::blender, &blenderWords},
      {"remapper", Kind::WordChoice, &Options::remapper, &remapperWords},
      {"kjblendOptions", Kind::OptionText, &Options::kjblendOptions},
      {"kjfuseOptions", Kind::OptionText, &Options::kjfuseOptions},
      {"hdrmergeOptions", Kind::OptionText, &Options::hdrmergeOptions},
      {"outputLDRBlended", Kind::Bool, &Options::outputLDRBlended},
      {"outputLDRLayers", Kind::Bool, &Options::outputLDRLayers},
      {"outputLDRExposureRemapped", Kind::Bool, &Options::outputLDRExposureRemapped},
      {"outputLDRExposureLayers", Kind::Bool, &Options::outputLDRExposureLayers},
      {"outputLDRExposureBlended", Kind::Bool, &Options::outputLDRExposureBlended},
      {"outputLDRExposureLayersFused", Kind::Bool, &Options::outputLDRExposureLayersFused},
      {"outputHDRBlended", Kind::Bool, &Options::outputHDRBlended},
      {"outputHDRLayers", Kind::Bool, &Options::outputHDRLayers},
      {"outputHDRStacks", Kind::Bool, &Options::outputHDRStacks},
      {"outputLayersCompression", Kind::Word, &Options::outputLayersCompression},
      {"outputImageType", Kind::Word, &Options::outputImageType},
      {"outputImageTypeCompression", Kind::Word, &Options::outputImageTypeCompression},
      {"outputJPEGQuality", Kind::Number, &Options::outputJPEGQuality},
      {"outputImageTypeHDR", Kind::Word, &Options::outputImageTypeHDR},
      {"outputImageTypeHDRCompression", Kind::Word, &Options::outputImageTypeHDRCompression},
  };
  return rows;
}

const std::string prefix = "#zeriv_";

// A decimal integer, 0 when the word does not start with one in range.
long long numberOrZero(const std::string& word) {
  long long v = 0;
  return PTScriptParsing::readIntPrefix(word, v) ? v : 0;
}

template <class T>
T clampTo(long long v) {
  // Out of range gives 0, not the nearest limit: -1 for an unsigned int and 3000000000 for a
  // 32-bit int both become 0.
  if (v < static_cast<long long>(std::numeric_limits<T>::min())) return 0;
  if (v > static_cast<long long>(std::numeric_limits<T>::max())) return 0;
  return static_cast<T>(v);
}

// The visitor is compiled for each member type, and if constexpr keeps only the branch that fits
// it, which lets one function serve all rows.
void writeValue(const OptionRow& row, const Options& options, std::ostream& o) {
  std::visit(
      [&](auto member) {
        const auto& value = options.*member;
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, bool>) {
          o << (value ? "true" : "false");
        } else if constexpr (std::is_same_v<T, std::string>) {
          o << value;
        } else if (row.kind == Kind::WordChoice) {
          const auto& words = row.words->words;
          const bool known = value >= 0 && static_cast<std::size_t>(value) < words.size();
          // The bounds test matters because the option is a plain int that can hold a number
          // without a word; indexing with it would leave the list.
          o << words[known ? static_cast<std::size_t>(value) : row.words->writtenForOthers];
        } else {
          o << value;
        }
      },
      row.member);
}

// words holds the full key at 0 and the value from 1 on, so the caller must make sure that there
// are at least two words.
void readValue(const OptionRow& row, const std::vector<std::string>& words, Options& options) {
  const std::string& value = words[1];
  std::visit(
      [&](auto member) {
        auto& field = options.*member;
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>) {
          // Only the exact word "true" switches an option on; "True" or "1" switch it off.
          field = value == "true";
        } else if constexpr (std::is_same_v<T, std::string>) {
          // The line was split at white space, so runs of blanks inside an option text shrink to
          // one: "-a   5" is stored as "-a 5". A Word row ignores what follows its first word.
          if (row.kind == Kind::OptionText) {
            std::string joined = value;
            for (std::size_t i = 2; i < words.size(); ++i) joined += " " + words[i];
            field = joined;
          } else {
            field = value;
          }
        } else if (row.kind == Kind::WordChoice) {
          const auto& list = row.words->words;
          // A word outside the list matches nothing and leaves the option as it was.
          for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == value) field = static_cast<T>(i);
        } else {
          field = clampTo<T>(numberOrZero(value));
        }
      },
      row.member);
}

}  // namespace

void printOptionLines(const PanoramaOptions& options, std::ostream& o) {
  for (const OptionRow& row : optionRows()) {
    o << prefix << row.key << " ";
    writeValue(row, options, o);
    o << "\n";
  }
}

void readOptionLine(const std::string& line, PanoramaOptions& options, int& ptoVersion) {
  std::istringstream split(line);
  std::vector<std::string> words;
  for (std::string w; split >> w;) words.push_back(w);
  // A key without a value is skipped, so an option written as an empty text comes back as whatever
  // the options held before the reading.
  if (words.size() < 2 || words[0].compare(0, prefix.size(), prefix) != 0) return;
  const std::string key = words[0].substr(prefix.size());
  // The version is no member of PanoramaOptions and has no row, so it is handled before the table
  // and returned separately.
  if (key == "ptoversion") {
    ptoVersion = clampTo<int>(numberOrZero(words[1]));
    return;
  }
  for (const OptionRow& row : optionRows())
    if (key == row.key) {
      readValue(row, words, options);
      return;
    }
}

// Collects the strings that writeValue puts into the script unchanged, for a caller that must test
// them first: a line break inside one would split its line. Numbers, booleans and listed words
// cannot contain one. In options.**member the inner star yields the member pointer held by the
// row.
std::vector<std::string> optionLineTexts(const PanoramaOptions& options) {
  std::vector<std::string> texts;
  for (const OptionRow& row : optionRows())
    if (const auto* member = std::get_if<std::string Options::*>(&row.member))
      texts.push_back(options.**member);
  return texts;
}

}  // namespace ZerivBase
