// Variable, the name tests and the builders of NamedVariables.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "panodata/PanoramaVariable.h"
#include "panodata/SrcPanoImage.h"

using namespace ZerivBase;

namespace {

TEST(Variable, PrintsNameAndFifteenDigits) {
  // The expected texts follow the default number format: trailing zeros are dropped, and 0.00001
  // switches to an exponent. With 17 digits instead of 15, 0.1 would print as 0.10000000000000001.
  struct Case { double value; const char* text; };
  for (const Case& c : {Case{50, "r50"}, Case{0.1, "r0.1"}, Case{1.0 / 3.0, "r0.333333333333333"},
                        Case{1e-5, "r1e-05"}, Case{-2.5, "r-2.5"}}) {
    std::ostringstream o;
    Variable("r", c.value).print(o);
    EXPECT_EQ(o.str(), c.text);
    // The precision set by print stays on the stream, so numbers the caller writes afterwards also
    // come out with 15 digits.
    EXPECT_EQ(o.precision(), 15);
  }
  Variable v("y", 1);
  v.setValue(2);
  EXPECT_EQ(v.getName(), "y");
  EXPECT_EQ(v.getValue(), 2.0);
}

TEST(NameTests, AcceptExactlyTheirCodes) {
  struct Case { NameTest test; const char* name; bool accepted; };
  // Most rows pair an accepted code with a near miss, such as "v" and "vv" or "Re" and "Rf". The
  // radial distortion test is looser and also takes "cx" and "abc", while "Vx" and "Vy" belong to
  // the centre shift and not to the coefficients.
  const Case cases[] = {
      {isNameOfHFOV, "v", true},          {isNameOfHFOV, "vv", false},
      {isNameOfEMoRParams, "Ra", true},   {isNameOfEMoRParams, "Re", true},
      {isNameOfEMoRParams, "Rf", false},  {isNameOfEMoRParams, "R", false},
      {isNameOfEMoRParams, "Rab", false}, {isNameOfExposureValue, "Eev", true},
      {isNameOfExposureValue, "Ee", false}, {isNameOfWhiteBalanceRed, "Er", true},
      {isNameOfWhiteBalanceBlue, "Eb", true}, {isNameOfRoll, "r", true},
      {isNameOfPitch, "p", true},         {isNameOfYaw, "y", true},
      {isNameOfX, "TrX", true},           {isNameOfY, "TrY", true},
      {isNameOfZ, "TrZ", true},           {isNameOfJ, "j", true},
      {isNameOfRadialDistortion, "a", true}, {isNameOfRadialDistortion, "b", true},
      {isNameOfRadialDistortion, "c", true}, {isNameOfRadialDistortion, "cx", true},
      {isNameOfRadialDistortion, "abc", true}, {isNameOfRadialDistortion, "d", false},
      {isNameOfRadialDistortion, "", false}, {isNameOfRadialDistortionCenterShift, "d", true},
      {isNameOfRadialDistortionCenterShift, "e", true}, {isNameOfRadialDistortionCenterShift, "de", false},
      {isNameOfShear, "g", true},         {isNameOfShear, "t", true},
      {isNameOfRadialVigCorrCoeff, "Va", true}, {isNameOfRadialVigCorrCoeff, "Vd", true},
      {isNameOfRadialVigCorrCoeff, "Ve", false}, {isNameOfRadialVigCorrCoeff, "Vx", false},
      {isNameOfRadialVigCorrCoeff, "Vy", false}, {isNameOfRadialVigCorrCenterShift, "Vx", true},
      {isNameOfRadialVigCorrCenterShift, "Vy", true}, {isNameOfNone, "v", false},
      {isNameOfNone, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.test(c.name), c.accepted) << c.name;
}

TEST(NameTests, CatalogueOrderGivesEveryCodeToOneVariable) {
  // Applied in catalogue order, each of the 29 codes reaches the variable the table names.
  struct Case { const char* name; ImageVariableId id; int element; };
  const Case cases[] = {{"v", IVE_HFOV, 0}, {"Rd", IVE_EMoRParams, 3}, {"Eev", IVE_ExposureValue, 0},
                        {"a", IVE_RadialDistortion, 0}, {"cx", IVE_RadialDistortion, 2},
                        {"e", IVE_RadialDistortionCenterShift, 1}, {"t", IVE_Shear, 1},
                        {"Vc", IVE_RadialVigCorrCoeff, 2}, {"Vy", IVE_RadialVigCorrCenterShift, 1}};
  for (const Case& c : cases) {
    int first = -1;
    // The scan stops at the first variable whose test accepts the name, so the order of the ids
    // decides whenever two tests would accept the same one.
    for (int id = 0; id < imageVariableCount && first < 0; ++id)
      if (nameTestOf(id)(c.name)) first = id;
    EXPECT_EQ(first, c.id) << c.name;
    EXPECT_EQ(scriptElementIndex(c.id, c.name), c.element) << c.name;
  }
  int coded = 0;
  // The comparison adds 1 for each variable that has a real name test. Of the 17, eleven have a
  // single code and six have several (5, 3, 2, 2, 4 and 2), which makes 11 + 18 = 29 codes.
  for (int id = 0; id < imageVariableCount; ++id) coded += nameTestOf(id) != &isNameOfNone;
  EXPECT_EQ(coded, 17);
  // For these ids the lookup returns the test that rejects every name listed for it above, not
  // null, so the result can be called without a check.
  EXPECT_EQ(nameTestOf(-1), &isNameOfNone);
  EXPECT_EQ(nameTestOf(44), &isNameOfNone);
  // A variable that does not know the code answers -1, which callers must rule out before using
  // the result as an index.
  EXPECT_EQ(scriptElementIndex(IVE_Gamma, "v"), -1);
}

TEST(Builders, EnterCodesInElementOrderAndNeverOverwrite) {
  SrcPanoImage img;
  img.setRadialVigCorrCoeff({1, 2, 3, 4});
  NamedVariables vars;
  addVariablesRadialVigCorrCoeff(img.getRadialVigCorrCoeffIV(), vars);
  ASSERT_EQ(vars.size(), 4u);
  EXPECT_EQ(vars.at("Vc").getValue(), 3.0);
  // The second run offers 9 for all four codes, but entries already in the map win. Callers that
  // want fresh values have to start with an empty map.
  img.setRadialVigCorrCoeff({9, 9, 9, 9});
  addVariablesRadialVigCorrCoeff(img.getRadialVigCorrCoeffIV(), vars);
  EXPECT_EQ(vars.at("Va").getValue(), 1.0);  // the first run's values stay

  img.setRadialDistortion({0.1, 0.2, 0.3, 0.4});
  addVariablesRadialDistortion(img.getRadialDistortionIV(), vars);
  // Four coefficients go in and three come out, so the map grows from 4 to 7 entries.
  EXPECT_EQ(vars.count("a") + vars.count("b") + vars.count("c"), 3u);
  EXPECT_EQ(vars.size(), 7u);  // the fourth coefficient has no code

  img.setEMoRParams({0.1f, 0, 0, 0, 0});
  addVariablesEMoRParams(img.getEMoRParamsIV(), vars);
  // The parameter is a float widened to double, which is not equal to the double 0.1. The expected
  // value has to take the same route for an exact comparison.
  EXPECT_EQ(vars.at("Ra").getValue(), static_cast<double>(0.1f));
}

TEST(ContainsName, LooksUpTheSet) {
  const std::set<std::string> names = {"a", "v", "y"};
  EXPECT_TRUE(containsName(names, "v"));
  EXPECT_FALSE(containsName(names, "r"));
  // An empty set is valid input and contains nothing.
  EXPECT_FALSE(containsName({}, "v"));
}

}  // namespace
