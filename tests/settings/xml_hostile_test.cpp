/*
 * Feeds XML that is too deep, too large or overloaded with attributes to the parser, the settings
 * loader and the parameter-set loader. Small helpers build the texts, partly from the parser's own
 * limits, so that cases sit right at a cap and one past it. The first test checks the refusal
 * itself; the file tests check what follows from it, which is defaults for the settings and a
 * skipped file for a parameter set. These run with VELMORA_HOME pointing at a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "settings/AppConfig.h"
#include "shell/SafeFileWrite.h"
#include "settings/StitchParamStore.h"
#include "settings/StitchParamXml.h"
#include "settings/xml/XmlDocument.h"
#include "settings/xml/XmlError.h"
#include "tests/shell/app_shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// Writes the opening tags first, three characters each, so cutting after 3 * depth characters
// leaves only unclosed elements. The <Root> put around it counts as a level too: kMaxXmlDepth - 1
// inside it is exactly at the limit.
std::string Nested(std::size_t depth, const std::string& inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "<a>";
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += "</a>";
  return text;
}

std::string Repeated(const std::string& piece, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += piece;
  return text;
}

std::string Attributes(std::size_t n) {
  std::string text;
  // Numbered names keep the attributes distinct. XML forbids repeating one in a tag, so the cases
  // at the cap would otherwise not be well formed.
  for (std::size_t i = 0; i < n; ++i) text += " a" + std::to_string(i) + "=\"1\"";
  return text;
}

// 40000 levels overflowed the recursive parser's stack, and 400000 attributes in one tag kept
// TinyXML's duplicate check busy for a quarter of an hour; the guard must refuse both before
// parsing and must not count what is no element or attribute (comments, self-closed tags,
// quoted '>' and '=').
TEST(XmlHostile, HostileShapesAreRefusedBeforeParsing) {
  // Limits one tag, while kMaxXmlAttributes limits the whole document. The case of 20 full tags
  // needs the total to be at least 20 times this value.
  const std::size_t perElement = xml::kMaxXmlAttributesPerElement;
  struct Case {
    const char* name;
    std::string text;
    const char* refusal;  // nullptr: parses
  } cases[] = {
      {"40000 levels", "<Root>" + Nested(40000) + "</Root>", "nested deeper"},
      {"40000 unclosed levels", "<Root>" + Nested(40000).substr(0, 40000 * 3), "nested deeper"},
      {"just past the limit", "<Root>" + Nested(xml::kMaxXmlDepth) + "</Root>", "nested deeper"},
      {"at the limit", "<Root>" + Nested(xml::kMaxXmlDepth - 1) + "</Root>", nullptr},
      {"many siblings", "<Root>" + Repeated("<a><b/></a>", 40000) + "</Root>", nullptr},
      {"markup in comments, CDATA and attributes",
       "<?xml version=\"1.0\"?><Root k=\"<a><a>\"><!--" + Nested(200) + "--><![CDATA[" +
           std::string(200, '<') + "]]></Root>",
       nullptr},
      {"40000 attributes in one tag", "<Root" + Attributes(40000) + "/>", "attributes"},
      {"one attribute past the cap", "<Root" + Attributes(perElement + 1) + "/>", "attributes"},
      {"attributes at the cap", "<Root" + Attributes(perElement) + "/>", nullptr},
      {"past the cap in an unclosed tag", "<Root" + Attributes(perElement + 1), "attributes"},
      {"at the cap in each of many tags",
       "<Root>" + Repeated("<a" + Attributes(perElement) + "/>", 20) + "</Root>", nullptr},
      {"more attributes in all than the total cap",
       "<Root>" + Repeated("<a k=\"1\"/>", xml::kMaxXmlAttributes + 1) + "</Root>",
       "attributes"},
      {"'=' in values, comments and texts", "<Root k=\"" + std::string(1000, '=') + "\"><!--" +
           std::string(1000, '=') + "-->" + std::string(1000, '=') + "</Root>",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xml::XmlDocument doc;
    if (!c.refusal) {
      EXPECT_NO_THROW(doc.Parse(c.text));
    } else {
      try {
        doc.Parse(c.text);
        ADD_FAILURE() << "parsed";
      } catch (const xml::XmlError& e) {
        // The wording is checked as well, because the unclosed cases would also fail as plain
        // syntax errors.
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
      }
    }
  }
}

class XmlHostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::EnsureWx();
    const char* home = std::getenv("VELMORA_HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (home) m_savedHome = home;
    setenv("VELMORA_HOME", tmp.path().c_str(), 1);
  }
  void TearDown() override {
    // Empty means that there was no value to put back, so the variable is removed. This runs
    // before tmp is destroyed, so the variable does not outlive the folder.
    if (m_savedHome.empty())
      unsetenv("VELMORA_HOME");
    else
      setenv("VELMORA_HOME", m_savedHome.c_str(), 1);
  }
  app_test::TempFolder tmp;

 private:
  std::string m_savedHome;
};

// A hostile settings file falls back to the defaults with the file kept, like any corrupt one.
TEST_F(XmlHostileFiles, ADeepOrHugeSettingsFileGivesTheDefaultsAndIsKept) {
  struct Case {
    const char* name;
    // The second text is over the size cap by the 13 characters of its root tags.
    std::string content;
  } cases[] = {
      {"deep", "<Root>" + Nested(40000) + "</Root>"},
      {"larger than the cap", "<Root>" + std::string(xml::kMaxXmlFileBytes, ' ') + "</Root>"},
      {"too many attributes", "<Root><SavePanoConf" + Attributes(200000) + "/></Root>"},
  };
  const fs::path path = tmp.path() / "appconfig.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the copy kept by the previous case, so the size compared below belongs to this one.
    fs::remove(path.string() + ".bad");
    WriteFileReplacing(path, c.content);
    app_test::LogCapture log;
    AppConfig config;
    // Load returns false although the object is usable afterwards: it holds the defaults, such as
    // the width of 4000.
    EXPECT_FALSE(config.Load(path));
    EXPECT_EQ(config.m_savePanoConf.SaveWidth, 4000);
    EXPECT_EQ(ReadWholeFile(path.string() + ".bad").size(), c.content.size());
    AppConfig again;
    EXPECT_TRUE(again.Load(path));  // the defaults were written back
  }
}

// The cipher key is built in, so anyone can make a parameter set; a deep one is skipped.
TEST_F(XmlHostileFiles, ADeepParameterSetIsSkippedWithALogLine) {
  const fs::path folder = tmp.path() / "stitchparam";
  fs::create_directories(folder);
  StitchParam good;
  // A set without positions is refused, so one is needed for the good file to load.
  good.positions.push_back({1, 2, 3});
  good.HFOV = 60;
  good.VFOV = 180;
  SaveParameterSet(good, folder, "good");
  std::string deep = StitchParamToXml(good);
  // The nested elements go inside an otherwise good document. Unknown elements are ignored when a
  // set is read, so only the depth can be the cause of the refusal.
  deep.replace(deep.find("</Root>"), 7, Nested(40000) + "</Root>");
  WriteFileReplacing(folder / "deep.xml", EncipherParameterSet(deep, DefaultStitchParamKeyMaterial()));

  app_test::LogCapture log;
  ParameterSets sets = LoadParameterSets(folder);
  ASSERT_EQ(sets.names.size(), 1u);
  EXPECT_EQ(sets.names[0], (folder / "good.xml").string());
  // Exactly one line: the good set loads without logging anything.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("deep.xml"), std::string::npos) << log.lines[0];
}

}  // namespace
