/*
 * Checks how stitch parameters become XML, are enciphered and stored, and are read back. The tests
 * climb from the block cipher and the number format, through StitchParamToXml and ReadStitchParam,
 * to the files that SaveParameterSet writes and LoadParameterSets gathers. Many start from one
 * three-image rig and change its XML in one place to get a bad or borderline document. They search
 * that XML literally, so the rig's values and the searched strings must change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/SafeFileWrite.h"
#include "settings/StitchParamStore.h"
#include "settings/StitchParamXml.h"
#include "settings/StringCipher.h"
#include "settings/xml/XmlValue.h"
#include "tests/shell/app_shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// Takes two digits at a time. Writing the bound as i + 1 < size drops an odd last digit ("0a1"
// gives the single byte 10) and keeps an empty string from wrapping the unsigned size.
std::vector<unsigned char> Hex(const std::string& hex) {
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(StringCipher, MatchesTheAesStandardsExampleVector) {
  // The 128-bit example of the AES standard, appendix C.1.
  std::vector<unsigned char> key = Hex("000102030405060708090a0b0c0d0e0f");
  std::vector<unsigned char> plain = Hex("00112233445566778899aabbccddeeff");
  std::vector<unsigned char> expected = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  // The key's first byte is zero, so its length has to be passed; it could not be found as that of
  // a C string.
  StringCipher cipher(reinterpret_cast<const char*>(key.data()), 16);
  std::vector<unsigned char> out(16), back(16);
  EXPECT_EQ(cipher.EncryptBuffer(plain.data(), out.data(), 16), 0);
  EXPECT_EQ(out, expected);
  // The two directions report success differently: enciphering returns 0, deciphering the number
  // of bytes, here 16.
  EXPECT_EQ(cipher.DecryptBuffer(out.data(), back.data(), 16), 16);
  EXPECT_EQ(back, plain);
}

TEST(StringCipher, ALastPartialBlockIsFilledWithZerosAndEachBlockStandsAlone) {
  StringCipher cipher("0123456789abcdefIGNORED", 23);  // only the first 16 bytes count
  StringCipher same("0123456789abcdef", 16);
  std::string text(20, 'x');
  // The output needs room for whole blocks: 20 bytes of input fill 32 bytes, since the last 4 grow
  // to 16.
  std::vector<unsigned char> out(32), padded(32), block(16);
  cipher.EncryptBuffer(reinterpret_cast<const unsigned char*>(text.data()), out.data(), 20);
  // Pads by hand, 20 letters and 12 zero bytes, to have an input of 32 that needs no filling.
  std::string full = text + std::string(12, '\0');
  same.EncryptBuffer(reinterpret_cast<const unsigned char*>(full.data()), padded.data(), 32);
  EXPECT_EQ(out, padded);
  // ECB: the second block enciphered on its own gives the same bytes.
  same.EncryptBuffer(reinterpret_cast<const unsigned char*>(full.data() + 16), block.data(), 16);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin() + 16));
}

TEST(StringCipher, RefusesToDecipherAPartialBlock) {
  StringCipher cipher("k", 1);
  // 20 is one whole block and 4 bytes. The 0xAB marker shows that the size is checked first,
  // before even the whole block is deciphered.
  std::vector<unsigned char> in(20), out(32, 0xAB);
  testing::internal::CaptureStdout();
  EXPECT_EQ(cipher.DecryptBuffer(in.data(), out.data(), 20), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "buffer size not a multiple of 16!\n");
  EXPECT_EQ(out[0], 0xAB);  // nothing written
}

// The format keeps six significant digits, so 1234567 becomes 1.23457e+006, and pads the exponent
// to three digits, where printf on Linux would give 1e-06 for the third case.
TEST(StitchParamXml, NumbersAreWrittenAsTheStoredFilesHaveThem) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{180, "180"},        {0.1, "0.1"},         {0.000001, "1e-006"},
               {-2.5, "-2.5"},      {1234567, "1.23457e+006"}, {0, "0"},
               {123.4567, "123.457"}, {1e-30, "1e-030"}};
  for (const Case& c : cases) EXPECT_EQ(xml::FormatG(c.value), c.text) << c.value;
}

// The values are picked for the tests that use them. -120.123456 has more digits than the file
// keeps, 0.000001 forces an exponent, and an HFOV of 185.25 is accepted with IMAGETYPE 2 but
// refused with 0. Positions are given as yaw, pitch, roll.
StitchParam ThreeImageRig() {
  StitchParam p;
  p.positions = {{0.f, 0.f, 0.f}, {120.5f, -1.25f, 90.f}, {-120.123456f, 0.000001f, -179.9f}};
  p.Alpha = 0.0123f;
  p.Beta = -0.045f;
  p.Gamma = 1.5e-5f;
  p.ShiftX = 12.5f;
  p.ShiftY = -3.25f;
  p.ShearX = 0.001f;
  p.ShearY = -0.002f;
  p.HFOV = 185.25f;
  p.VFOV = 180.f;
  p.IMAGETYPE = 2;
  p.CROPLEFT = 10;
  p.CROPRIGHT = 2990;
  p.CROPTOP = -5;
  p.CROPBOTTOM = 2000;
  p.CROPMODE = 2;
  return p;
}

// The rig's document with one piece of text replaced.
std::string RigTextWith(const std::string& from, const std::string& to) {
  std::string text = StitchParamToXml(ThreeImageRig());
  // Only the first match is replaced. If the text is not found, replace throws std::out_of_range,
  // so an outdated search string fails the test instead of passing on an unchanged document.
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Allows for the six digits of the file. The tolerance is relative above 1 and absolute below:
// -120.123456 is stored as -120.123, which is off by about 0.0005 where 0.0012 is allowed.
void ExpectSameWithinSixDigits(const StitchParam& a, const StitchParam& b) {
  auto near = [](float x, float y) { EXPECT_NEAR(x, y, 1e-5 * std::max(1.f, std::fabs(x))); };
  // Stops before the loop can index past a shorter list. The assertion leaves only this helper;
  // the calling test goes on.
  ASSERT_EQ(a.positions.size(), b.positions.size());
  for (std::size_t i = 0; i < a.positions.size(); ++i) {
    near(a.positions[i].yaw, b.positions[i].yaw);
    near(a.positions[i].pitch, b.positions[i].pitch);
    near(a.positions[i].roll, b.positions[i].roll);
  }
  // Only the first entry names std::pair. The list's element type is deduced from it, and the
  // other braces are converted to that type.
  for (auto [x, y] : {std::pair{a.Alpha, b.Alpha}, {a.Beta, b.Beta}, {a.Gamma, b.Gamma},
                      {a.ShiftX, b.ShiftX}, {a.ShiftY, b.ShiftY}, {a.ShearX, b.ShearX},
                      {a.ShearY, b.ShearY}, {a.HFOV, b.HFOV}, {a.VFOV, b.VFOV}})
    near(x, y);
  EXPECT_EQ(a.IMAGETYPE, b.IMAGETYPE);
  EXPECT_EQ(a.CROPLEFT, b.CROPLEFT);
  EXPECT_EQ(a.CROPRIGHT, b.CROPRIGHT);
  EXPECT_EQ(a.CROPTOP, b.CROPTOP);
  EXPECT_EQ(a.CROPBOTTOM, b.CROPBOTTOM);
  EXPECT_EQ(a.CROPMODE, b.CROPMODE);
}

TEST(StitchParamXml, ADocumentOfThreeImagesReadsBackTheSameValues) {
  // Under a decimal-comma locale, which the files must not follow.
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  std::string text = StitchParamToXml(ThreeImageRig());
  // rfind with position 0 is a starts-with test. It fixes the indentation and the order of the
  // elements, and a writer that followed the locale would fail here with 185,25.
  EXPECT_EQ(text.rfind("<Root>\n    <GlobalInfo>\n        <IMAGETYPE>2</IMAGETYPE>\n"
                       "        <CROPMODE>2</CROPMODE>\n        <HFOV>185.25</HFOV>\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("    </GlobalInfo>\n    <POSITION>\n        <YAW>0</YAW>\n"),
            std::string::npos);
  // The comparison at the end would take 0 for this pitch, because 1e-6 is below its tolerance, so
  // the text itself is checked.
  EXPECT_NE(text.find("<PITCH>1e-006</PITCH>"), std::string::npos);
  StitchParam back;
  const bool read = ReadStitchParam(back, text, true);
  // Must come before the assertion, which leaves the test on failure and would let later tests run
  // with a decimal comma.
  if (comma) std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(read);
  ExpectSameWithinSixDigits(ThreeImageRig(), back);
}

TEST(StitchParamXml, ReadingRefusesIncompleteDocumentsAndLeavesTheRecordAlone) {
  const std::string good = StitchParamToXml(ThreeImageRig());
  // The same helper under a name that suits the cases; replacing with an empty string removes the
  // element.
  const auto without = RigTextWith;
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not XML", "garbage"},
      {"another root", "<Other />"},
      {"no POSITION", "<Root>" + good.substr(good.find("<GlobalInfo>"),
                                             good.find("<POSITION>") - good.find("<GlobalInfo>")) +
                          "</Root>"},
      {"no GlobalInfo value", without("<CROPTOP>-5</CROPTOP>", "")},
      {"empty value", without("<HFOV>185.25</HFOV>", "<HFOV />")},
      {"not a number", without("<ROLL>90</ROLL>", "<ROLL>ninety</ROLL>")},
      {"integer beyond range", without("<CROPLEFT>10<", "<CROPLEFT>1e12<")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StitchParam param;
    // A marker that is in none of the documents. Some of them are bad only near the end or in one
    // value, so a reader that filled the record while parsing would be caught by a changed HFOV or
    // by added positions.
    param.HFOV = 7.f;
    EXPECT_FALSE(ReadStitchParam(param, c.text, true));
    EXPECT_EQ(param.HFOV, 7.f);
    EXPECT_TRUE(param.positions.empty());
  }
}

TEST(StitchParamXml, IntegersOfAnyNotationAreTruncatedAndUnknownElementsIgnored) {
  std::string text = StitchParamToXml(ThreeImageRig());
  // The counts are the lengths of the searched texts, 13 characters for both. 3.7 must give 3,
  // which tells truncation from rounding.
  text.replace(text.find("<CROPLEFT>10<"), 13, "<CROPLEFT>3.7<");
  text.replace(text.find("<IMAGETYPE>2<"), 13, "<IMAGETYPE>3e0<");
  text.replace(text.find("</Root>"), 7, "<Comment>by hand</Comment></Root>");
  StitchParam p;
  ASSERT_TRUE(ReadStitchParam(p, text, true));
  EXPECT_EQ(p.CROPLEFT, 3);
  EXPECT_EQ(p.IMAGETYPE, 3);
}

// A set from a file: a yaw of 1e30 kept the output-region estimate turning for ever, a fisheye
// HFOV of 1e30 stitched a fully covered panorama. Such sets are refused with the reason.
TEST(StitchParamXml, ValuesOutOfTheirRangeAreRefusedWithTheReason) {
  const auto with = RigTextWith;
  struct Case {
    const char* name;
    std::string text;
    // Searched for as part of the message, so a short entry only pins the field's name. Positions
    // count from one there: the yaw of 120.5 is positions[1] and is reported as position 2.
    const char* reason;
  } cases[] = {
      {"yaw 1e30", with("<YAW>120.5<", "<YAW>1e30<"), "YAW of position 2"},
      {"pitch -1e30", with("<PITCH>-1.25<", "<PITCH>-1e30<"), "PITCH of position 2"},
      {"roll beyond ten turns", with("<ROLL>90<", "<ROLL>3601<"), "ROLL of position 2"},
      {"HFOV 1e30", with("<HFOV>185.25<", "<HFOV>1e30<"), "HFOV"},
      {"HFOV 0", with("<HFOV>185.25<", "<HFOV>0<"), "HFOV"},
      {"HFOV negative", with("<HFOV>185.25<", "<HFOV>-10<"), "HFOV"},
      {"HFOV past a full turn", with("<HFOV>185.25<", "<HFOV>360.5<"), "HFOV"},
      {"HFOV of a fisheye for a normal lens", with("<IMAGETYPE>2<", "<IMAGETYPE>0<"),
       "HFOV: The field of view of 185.25 degrees cannot be stitched with a wide-angle or normal lens: it must be at "
       "least 1 and less than 180 degrees."},
      {"VFOV 0", with("<VFOV>180<", "<VFOV>0<"), "VFOV"},
      {"shift 1e30", with("<ShiftX>12.5<", "<ShiftX>1e30<"), "ShiftX"},
      {"shift far off", with("<ShiftY>-3.25<", "<ShiftY>-200000<"), "ShiftY"},
      {"shear 1e30", with("<ShearX>0.001<", "<ShearX>1e30<"), "ShearX"},
      {"shear past the bound", with("<ShearY>-0.002<", "<ShearY>-1.5<"), "ShearY"},
      {"not a finite coefficient", with("<Beta>-0.045<", "<Beta>nan<"), "Beta"},
      {"infinite yaw", with("<YAW>120.5<", "<YAW>inf<"), "YAW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StitchParam param;
    std::string reason;
    EXPECT_FALSE(ReadStitchParam(param, c.text, true, &reason));
    EXPECT_TRUE(param.positions.empty());
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
  }
}

// Whole turns more or less are the same orientation: they read back within one turn.
TEST(StitchParamXml, AnglesReadBackWithinOneTurn) {
  struct Case {
    const char* written;
    // Results lie from -180 up to but not including 180, so 180 and 540 both read as -180. For
    // 3370.5, nine turns (3240) are taken off and 130.5 is left. 3600 is still accepted, while the
    // roll of 3601 in the test above is refused.
    float read;
  } cases[] = {{"3370.5", 130.5f}, {"-370", -10.f}, {"180", -180.f},
               {"-180", -180.f},   {"540", -180.f}, {"3600", 0.f}, {"179.5", 179.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    StitchParam p;
    ASSERT_TRUE(
        ReadStitchParam(p, RigTextWith("<YAW>120.5<", std::string("<YAW>") + c.written + "<"), true));
    EXPECT_NEAR(p.positions[1].yaw, c.read, 1e-3);
  }
  // Values at their bounds still read.
  std::string edge = RigTextWith("<HFOV>185.25<", "<HFOV>360<");
  edge.replace(edge.find("<ShearX>0.001<"), 14, "<ShearX>1<");
  StitchParam p;
  EXPECT_TRUE(ReadStitchParam(p, edge, true));
}

class ParameterSetsTest : public ::testing::Test {
 protected:
  app_test::TempFolder tmp;
  // Only names the folder and does not create it. SaveParameterSet has to cope with that; tests
  // that write files directly create it first.
  fs::path folder() const { return tmp.path() / "stitchparam"; }
};

TEST_F(ParameterSetsTest, ASavedSetIsEncipheredPaddedAndReadsBackEqual) {
  StitchParam rig = ThreeImageRig();
  SaveParameterSet(rig, folder(), "My rig");
  fs::path file = folder() / "My rig.xml";
  std::string plain = StitchParamToXml(rig);
  std::string bytes = ReadWholeFile(file);
  // Rounds up to whole blocks of 16: 33 bytes take 48, and 32 stay 32.
  EXPECT_EQ(bytes.size(), (plain.size() + 15) / 16 * 16);
  EXPECT_EQ(bytes.find("Root"), std::string::npos);  // no plain text on disk
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Deciphering has to take the zero padding off again, or the text would be longer than the
  // original.
  EXPECT_EQ(DecipherParameterSet(bytes, DefaultStitchParamKeyMaterial()), plain);

  ParameterSets sets = LoadParameterSets(folder());
  // Loading picks no set by itself; -1 stands for none. Entries of names and sets share an index,
  // and names hold full paths.
  EXPECT_EQ(sets.selected, -1);
  ASSERT_EQ(sets.sets.size(), 1u);
  EXPECT_EQ(sets.names[0], file.string());
  ExpectSameWithinSixDigits(rig, sets.sets[0]);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(ParameterSetsTest, PaddingGoesUpToTheNextWholeBlockOnly) {
  // The sizes lie on both sides of a block boundary: 15 and 16 give 16 bytes, 17 and 32 give 32. A
  // text that already fills its blocks gets no extra one, unlike with PKCS #7 padding.
  for (std::size_t n : {1u, 15u, 16u, 17u, 32u}) {
    SCOPED_TRACE(n);
    std::string plain(n, 'a');
    std::string bytes = EncipherParameterSet(plain, DefaultStitchParamKeyMaterial());
    EXPECT_EQ(bytes.size(), (n + 15) / 16 * 16);
    EXPECT_EQ(DecipherParameterSet(bytes, DefaultStitchParamKeyMaterial()), plain);
  }
}

TEST_F(ParameterSetsTest, TheKeyIsTheMaterialPaddedWithBlanks) {
  EXPECT_EQ(FormatStitchParamKey("kzw_rbn4.2"), "kzw_rbn4.2              ");
  // Files of the stored format decipher with the first 16 bytes of it.
  std::string plain = StitchParamToXml(ThreeImageRig());
  // The outer modulo turns a padding of 16 into 0 when the text already fills its last block.
  std::string padded = plain + std::string((16 - plain.size() % 16) % 16, '\0');
  // Enciphers with the bare cipher instead of EncipherParameterSet. If the key or the padding
  // changed in both directions at once, a round trip would still pass, but this file would no
  // longer read.
  StringCipher reference("kzw_rbn4.2      ", 16);
  std::string bytes(padded.size(), '\0');
  reference.EncryptBuffer(reinterpret_cast<const unsigned char*>(padded.data()),
                          reinterpret_cast<unsigned char*>(bytes.data()),
                          static_cast<int>(padded.size()));
  WriteFileReplacing(tmp.path() / "legacy.xml", bytes);
  StitchParam p;
  EXPECT_TRUE(ReadParameterSetFile(tmp.path() / "legacy.xml", p));
  EXPECT_EQ(p.positions.size(), 3u);
}

TEST_F(ParameterSetsTest, FilesThatDoNotReadAreSkipped) {
  fs::create_directories(folder());
  SaveParameterSet(ThreeImageRig(), folder(), "good");
  WriteFileReplacing(folder() / "plain.xml", StitchParamToXml(ThreeImageRig()));
  // Ten bytes are no whole block, so this cannot be deciphered at all.
  WriteFileReplacing(folder() / "short.xml", "0123456789");
  WriteFileReplacing(folder() / "empty.xml", "");
  // The last argument replaces the default key material, so loading with the default key does not
  // get the XML back.
  SaveParameterSet(ThreeImageRig(), folder(), "other key", "another key");
  StitchParam noPositions;
  WriteFileReplacing(folder() / "nopos.xml",
                     EncipherParameterSet(StitchParamToXml(noPositions),
                                          DefaultStitchParamKeyMaterial()));
  SaveParameterSet(ThreeImageRig(), folder(), "not a set file");
  // The content is a good set; only the ending differs, which shows that files are chosen by .xml.
  fs::rename(folder() / "not a set file.xml", folder() / "not a set file.txt");
  fs::create_directories(folder() / "folder.xml");

  StitchParam spinning = ThreeImageRig();
  // StitchParamToXml writes such a value without complaint; it is the range check on reading that
  // refuses it.
  spinning.positions[0].yaw = 1e30f;
  WriteFileReplacing(folder() / "spinning.xml",
                     EncipherParameterSet(StitchParamToXml(spinning),
                                          DefaultStitchParamKeyMaterial()));
  SaveParameterSet(ThreeImageRig(), folder(), "bad");
  // SaveParameterSet would throw for a name that is not UTF-8, so the set is saved under a plain
  // name and then renamed.
  fs::rename(folder() / "bad.xml", folder() / "bad\xff.xml");

  app_test::LogCapture log;
  ParameterSets sets = LoadParameterSets(folder());
  ASSERT_EQ(sets.names.size(), 1u);
  EXPECT_EQ(sets.names[0], (folder() / "good.xml").string());
  // Joined into one text, so the checks do not depend on the order in which the folder is walked.
  std::string all;
  for (const std::string& line : log.lines) all += line + "\n";
  EXPECT_NE(all.find("spinning.xml could not be read (YAW of position 1 is 1e+30"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("no valid set name"), std::string::npos) << all;
}

TEST_F(ParameterSetsTest, AnEmptyOrMissingFolderGivesNoSets) {
  ParameterSets missing = LoadParameterSets(folder());
  EXPECT_TRUE(missing.sets.empty());
  EXPECT_EQ(missing.selected, -1);
  fs::create_directories(folder());
  { std::ofstream(folder() / "readme.txt") << "x"; }
  EXPECT_TRUE(LoadParameterSets(folder()).names.empty());
}

TEST_F(ParameterSetsTest, NamesThatAreNoPlainFileNameAreRefused) {
  for (std::string good : {"param1", "My rig 2", "Küche", "a.b"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(IsValidParameterSetName(good));
  }
  // Some literals are split because a hex escape takes in as many hex digits as follow: "\x01b"
  // would be one character, not a control character and a b.
  const std::string bad[] = {"",    ".",   "..",  ".hidden", "a/b",  "../up", "a\\b",
                             "a:b", "a*b", "a?b", "a\"b",    "a<b",  "a>b",   "a|b",
                             "a\tb", std::string("a\x01") + "b", std::string(129, 'n'),
                             // not UTF-8: a lone byte, a cut sequence, an overlong '/', a surrogate
                             "rig\xff", "K\xc3", "a\xc0\xaf" "b", "x\xed\xa0\x80"};
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsValidParameterSetName(name));
    EXPECT_THROW(SaveParameterSet(ThreeImageRig(), folder(), name), std::invalid_argument);
  }
  // The name must be refused before anything is written. The folder may exist or not, but no file
  // may be left in it.
  EXPECT_TRUE(!fs::exists(folder()) || fs::is_empty(folder()));
  // This is where "../up" would have landed, one level above the folder.
  EXPECT_FALSE(fs::exists(tmp.path() / "up.xml"));
}

}  // namespace
