// linked image variables, the catalogue, and a seeded property test of link chains
// over all 44 variables of up to 20 images.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "panodata/ImageVariable.h"
#include "panodata/SrcPanoImage.h"
#include "panodata/image_variables.h"

using namespace ZerivBase;

namespace {

using IntVar = LinkedImageVariable<int>;

TEST(LinkedImageVariable, LinkingWithItselfChangesNothing) {
  IntVar a(1);
  a.linkWith(&a);
  EXPECT_FALSE(a.isLinked());
  EXPECT_EQ(a.getValue(), 1);
}

TEST(LinkedImageVariable, TheArgumentsValueWins) {
  IntVar a(1), b(2);
  a.linkWith(&b);
  EXPECT_EQ(a.getValue(), 2);
  EXPECT_EQ(b.getValue(), 2);

  IntVar c(1), d(2);
  d.linkWith(&c);
  EXPECT_EQ(c.getValue(), 1);
  EXPECT_EQ(d.getValue(), 1);
}

TEST(LinkedImageVariable, ChainsJoinAndTakeTheArgumentsValue) {
  IntVar a(1), b(2), c(3);
  a.linkWith(&b);
  a.linkWith(&c);
  for (IntVar* v : {&a, &b, &c}) EXPECT_EQ(v->getValue(), 3);
  EXPECT_TRUE(b.isLinkedWith(&c));

  IntVar p(1), q(2), r(3), s(4);
  p.linkWith(&q);
  r.linkWith(&s);
  // q and s each bring a chain along, so all four end up together and take s's value, 4; p and r
  // are reached though neither is named in the call.
  q.linkWith(&s);
  for (IntVar* v : {&p, &q, &r, &s}) EXPECT_EQ(v->getValue(), 4);
  EXPECT_TRUE(p.isLinkedWith(&r));
}

TEST(LinkedImageVariable, LinkingMembersOfOneChainMakesNoCycle) {
  IntVar a(5), b(5), c(5);
  a.linkWith(&b);
  b.linkWith(&c);
  c.linkWith(&a);  // already one chain: nothing changes
  a.setValue(6);   // would not end on a cycle
  EXPECT_EQ(c.getValue(), 6);
  b.removeLinks();
  EXPECT_TRUE(a.isLinkedWith(&c));
  a.removeLinks();
  EXPECT_FALSE(c.isLinked());
}

TEST(LinkedImageVariable, SetValueReachesTheWholeChainOnly) {
  IntVar a(0), b(0), c(0), lone(0);
  a.linkWith(&b);
  b.linkWith(&c);
  b.setValue(7);
  for (IntVar* v : {&a, &b, &c}) EXPECT_EQ(v->getValue(), 7);
  EXPECT_EQ(lone.getValue(), 0);
  lone.setValue(9);
  EXPECT_EQ(a.getValue(), 7);
}

TEST(LinkedImageVariable, RemovingTheMiddleKeepsTheOuterTwoLinked) {
  IntVar a(0), b(0), c(0);
  a.linkWith(&b);
  b.linkWith(&c);
  // The neighbours of b must be joined to each other when it leaves, or a and c would fall apart;
  // b keeps its last value, 0, when the others move to 4.
  b.removeLinks();
  EXPECT_FALSE(b.isLinked());
  EXPECT_TRUE(a.isLinkedWith(&c));
  a.setValue(4);
  EXPECT_EQ(c.getValue(), 4);
  EXPECT_EQ(b.getValue(), 0);

  IntVar lone(3);
  lone.removeLinks();
  EXPECT_FALSE(lone.isLinked());
  EXPECT_EQ(lone.getValue(), 3);
}

TEST(LinkedImageVariable, CopiesAreUnlinkedAndLeaveTheChainIntact) {
  IntVar a(1), b(2);
  a.linkWith(&b);
  {
    // The copy lives in its own scope, so its destruction is tested too: it must not disturb the
    // link between a and b.
    IntVar copy(a);
    EXPECT_EQ(copy.getValue(), 2);
    EXPECT_FALSE(copy.isLinked());
    copy.setValue(8);
    EXPECT_EQ(a.getValue(), 2);
  }
  EXPECT_TRUE(a.isLinkedWith(&b));
  a.setValue(6);
  EXPECT_EQ(b.getValue(), 6);

  IntVar target(0);
  target = a;
  EXPECT_EQ(target.getValue(), 6);
  EXPECT_FALSE(target.isLinked());
}

TEST(LinkedImageVariable, AssignmentOntoALinkedTargetKeepsItsChainConsistent) {
  IntVar a(1), b(1), source(9);
  a.linkWith(&b);
  // Assignment copies the value and not the links: a stays with b, and the 9 passes on to b, since
  // members of a chain must hold one value.
  a = source;
  EXPECT_TRUE(a.isLinkedWith(&b));
  EXPECT_EQ(b.getValue(), 9);
}

TEST(LinkedImageVariable, IsLinkedWithIsSymmetric) {
  IntVar a(0), b(0), c(0), d(0);
  a.linkWith(&b);
  c.linkWith(&a);
  for (IntVar* x : {&a, &b, &c})
    for (IntVar* y : {&a, &b, &c}) EXPECT_TRUE(x->isLinkedWith(y));
  // A variable counts as linked with itself even when it has no links. The property test relies on
  // this when it compares an image with itself.
  EXPECT_TRUE(d.isLinkedWith(&d));
  EXPECT_FALSE(d.isLinkedWith(&a));
  EXPECT_FALSE(a.isLinkedWith(&d));
}

TEST(ImageVariableCatalogue, OrderAndIdSets) {
  // The position in this list is the variable's number, so inserting or reordering catalogue
  // entries has to be matched here; a number one past the end gives an empty name.
  const std::vector<std::string> names = {
      "Filename", "Size", "Projection", "HFOV", "ResponseType", "EMoRParams", "ExposureValue",
      "Gamma", "WhiteBalanceRed", "WhiteBalanceBlue", "Roll", "Pitch", "Yaw", "X", "Y", "Z", "J",
      "RadialDistortion", "RadialDistortionRed", "RadialDistortionBlue",
      "RadialDistortionCenterShift", "Shear", "CropMode", "CropRect", "AutoCenterCrop",
      "VigCorrMode", "FlatfieldFilename", "RadialVigCorrCoeff", "RadialVigCorrCenterShift",
      "ExtraText1", "ExtraText2", "CropFactor", "ExtraValue1", "ExtraValue2", "ExtraValue3",
      "ExtraValue4", "ExtraValue5", "ExtraValue6", "ExtraValue7", "ExtraText3", "ExtraNumber",
      "Masks", "ActiveMasks", "Active"};
  ASSERT_EQ(imageVariableCount, 44);
  for (int id = 0; id < imageVariableCount; ++id) EXPECT_EQ(imageVariableName(id), names[id]);
  EXPECT_STREQ(imageVariableName(44), "");

  const std::set<ImageVariableId> lens = {
      IVE_Size, IVE_Projection, IVE_HFOV, IVE_ResponseType, IVE_EMoRParams, IVE_ExposureValue,
      IVE_Gamma, IVE_WhiteBalanceRed, IVE_WhiteBalanceBlue, IVE_RadialDistortion,
      IVE_RadialDistortionRed, IVE_RadialDistortionBlue, IVE_RadialDistortionCenterShift,
      IVE_Shear, IVE_VigCorrMode, IVE_FlatfieldFilename, IVE_RadialVigCorrCoeff,
      IVE_RadialVigCorrCenterShift};
  const std::set<ImageVariableId> stack = {IVE_Roll, IVE_Pitch, IVE_Yaw, IVE_X,
                                           IVE_Y,    IVE_Z,     IVE_J};
  EXPECT_EQ(lensVariableIds, lens);
  EXPECT_EQ(stackVariableIds, stack);
  EXPECT_EQ(lens.size(), 18u);
}

TEST(ImageVariableCatalogue, ANewImageHoldsTheDefaults) {
  SrcPanoImage img;
  EXPECT_EQ(img.getFilename(), "");
  EXPECT_EQ(img.getSize(), vigra::Size2D(0, 0));
  EXPECT_EQ(img.getHFOV(), 50.0);
  EXPECT_EQ(img.getEMoRParams(), std::vector<float>(5, 0.0f));
  EXPECT_EQ(img.getGamma(), 1.0);
  EXPECT_EQ(img.getWhiteBalanceRed(), 1.0);
  EXPECT_EQ(img.getWhiteBalanceBlue(), 1.0);
  EXPECT_EQ(img.getRadialDistortion(), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(img.getRadialDistortionBlue(), (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(img.getRadialVigCorrCoeff(), (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(img.getVigCorrMode(), 5);
  EXPECT_EQ(img.getCropRect(), vigra::Rect2D(0, 0, 0, 0));
  EXPECT_FALSE(img.getAutoCenterCrop());
  EXPECT_TRUE(img.getActive());
  EXPECT_EQ(img.getCropFactor(), 0.0);
  EXPECT_TRUE(img.getMasks().empty());
}

// ---- Property test: random link operations against a model of partitions -------------------

// A value of each catalogue type made from a token, so that the model only keeps tokens.
template <class T>
T makeValue(int token);
template <> std::string makeValue(int t) { return "file" + std::to_string(t); }
template <> vigra::Size2D makeValue(int t) { return vigra::Size2D(t, t + 1); }
template <> int makeValue(int t) { return t; }
// Halves and quarters of small integers are exact in binary, which lets the model compare
// floating-point values with ==.
template <> double makeValue(int t) { return t * 0.5; }
// Tokens with the same parity give the same bool, so for flags a value check can miss a wrong
// chain; the sharing check, which compares groups, still tells them apart.
template <> bool makeValue(int t) { return t % 2 == 1; }
template <> std::vector<float> makeValue(int t) { return std::vector<float>(5, t * 0.25f); }
template <> std::vector<double> makeValue(int t) { return {t * 1.0, 0.0, -t * 1.0, 1.0}; }
template <> DoublePoint makeValue(int t) { return DoublePoint(t, -t); }
template <> vigra::Rect2D makeValue(int t) { return vigra::Rect2D(t, 0, t + 10, 20); }
// The token sets both the number of masks and their corners: 4 gives one mask with the triangle
// (4, 0), (9, 0), (4, 5), and 3 gives none.
template <> ImageMaskVector makeValue(int t) {
  ImageMaskVector masks(static_cast<std::size_t>(t % 3));
  for (ImageMask& m : masks) m.setPoints({DoublePoint(t, 0), DoublePoint(t + 5, 0), DoublePoint(t, 5)});
  return masks;
}

template <class T>
bool sameValue(const T& a, const T& b) { return a == b; }
// Looks at corners and mask type alone; image number, inversion and bounding box are ignored.
// Being a plain function, it is preferred over the template for mask vectors.
bool sameValue(const ImageMaskVector& a, const ImageMaskVector& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].getPoints() != b[i].getPoints() || a[i].getMaskType() != b[i].getMaskType()) return false;
  return true;
}

using Images = std::vector<std::unique_ptr<BaseSrcPanoImage>>;

// One catalogue variable behind uniform signatures, so the random test can pick a variable by
// index although the values have different types. Values are passed as tokens and turned into the
// real type inside.
struct VariableOps {
  const char* name;
  std::function<void(BaseSrcPanoImage&, BaseSrcPanoImage&)> link;  // first joins second
  std::function<void(BaseSrcPanoImage&)> unlink;
  std::function<void(BaseSrcPanoImage&, int)> set;
  std::function<bool(const BaseSrcPanoImage&, int)> holds;
  std::function<bool(const BaseSrcPanoImage&, const BaseSrcPanoImage&)> shares;
};

// Expands the catalogue once into lambdas: for HFOV the name is pasted into linkHFOV, unlinkHFOV,
// setHFOV, getHFOV and sharesLinkWithHFOV, and the type picks makeValue. A new entry gets its
// operations without an edit here, provided makeValue covers its type.
std::vector<VariableOps> allVariableOps() {
  return {
#define ZERIV_TEST_OPS(name, type, def, group, coded)                                          \
  VariableOps{#name,                                                                           \
              [](BaseSrcPanoImage& a, BaseSrcPanoImage& b) { a.link##name(b); },               \
              [](BaseSrcPanoImage& a) { a.unlink##name(); },                                   \
              [](BaseSrcPanoImage& a, int t) { a.set##name(makeValue<type>(t)); },             \
              [](const BaseSrcPanoImage& a, int t) { return sameValue(a.get##name(), makeValue<type>(t)); }, \
              [](const BaseSrcPanoImage& a, const BaseSrcPanoImage& b) { return a.sharesLinkWith##name(b); }},
      ZERIV_IMAGE_VARIABLES(ZERIV_TEST_OPS)
#undef ZERIV_TEST_OPS
  };
}

// The model: per variable, a group number per image and a value token per group.
struct Model {
  // Group numbers index the token row of the same variable. Two images share a link exactly when
  // their numbers match; numbers are not reused, so abandoned token entries do no harm.
  std::vector<std::vector<int>> group;  // [variable][image]
  std::vector<std::vector<int>> token;  // [variable][group]
};

// Applies each random operation to the images and to a simple partition model, then compares the
// two. Each variable has its own row in the model, so an operation on one variable that leaked
// into another would be noticed.
TEST(LinkChainProperty, ValuesAndSharesStayConsistentUnderRandomOperations) {
  const std::vector<VariableOps> ops = allVariableOps();
  ASSERT_EQ(ops.size(), 44u);
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    const int imageCount = 2 + static_cast<int>(rng() % 19);  // 2..20
    Images images;
    Model model;
    model.group.assign(ops.size(), {});
    model.token.assign(ops.size(), {});
    // Images are held by pointer, so growing or shrinking the vector does not move them; copying
    // them would lose the links, since copied variables are unlinked.
    for (int i = 0; i < imageCount; ++i) images.push_back(std::make_unique<BaseSrcPanoImage>());
    for (std::size_t v = 0; v < ops.size(); ++v)
      for (int i = 0; i < imageCount; ++i) {
        const int t = static_cast<int>(rng() % 1000);
        ops[v].set(*images[i], t);
        // Each image starts in a group of its own, numbered by where its token is about to be
        // stored, hence the number is taken before the push.
        model.group[v].push_back(static_cast<int>(model.token[v].size()));
        model.token[v].push_back(t);
      }

    for (int step = 0; step < 600; ++step) {
      const std::size_t v = rng() % ops.size();
      const int n = static_cast<int>(images.size());
      const int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
      std::vector<int>& g = model.group[v];
      switch (rng() % 10) {
        case 0: case 1: case 2: case 3: {  // a joins b's chain and takes b's value
          ops[v].link(*images[a], *images[b]);
          // Both numbers are copied before the loop, which overwrites g[a]. With groups {0, 0, 2},
          // a = 0 and b = 2, everything becomes 2, so a's whole chain moves and takes the token of
          // b. When a and b already share a group, nothing changes.
          const int from = g[a], to = g[b];
          if (from != to)
            for (int& x : g) if (x == from) x = to;
          break;
        }
        case 4: case 5: {
          ops[v].unlink(*images[a]);
          // The leaving image gets a fresh group holding the old token, because unlinking keeps
          // the value. The rest of its former group is untouched.
          model.token[v].push_back(model.token[v][g[a]]);
          g[a] = static_cast<int>(model.token[v].size()) - 1;
          break;
        }
        case 6: case 7: case 8: {
          const int t = static_cast<int>(rng() % 1000);
          ops[v].set(*images[a], t);
          model.token[v][g[a]] = t;
          break;
        }
        default: {  // destroy one image: its variables leave their chains
          if (n <= 2) break;
          images.erase(images.begin() + a);
          // The column goes from every variable, not just v, to keep model index i and images[i]
          // on the same image.
          for (auto& groups : model.group) groups.erase(groups.begin() + a);
          break;
        }
      }
      // Full checks run after every fiftieth step, the last after step 600, as each one costs up
      // to 44 x 20 x 20 pair tests.
      if (step % 50 != 49) continue;
      const int m = static_cast<int>(images.size());
      for (std::size_t w = 0; w < ops.size(); ++w)
        for (int i = 0; i < m; ++i) {
          ASSERT_TRUE(ops[w].holds(*images[i], model.token[w][model.group[w][i]]))
              << "seed " << seed << " variable " << ops[w].name << " image " << i;
          for (int j = 0; j < m; ++j)
            ASSERT_EQ(ops[w].shares(*images[i], *images[j]), model.group[w][i] == model.group[w][j])
                << "seed " << seed << " variable " << ops[w].name << " images " << i << "," << j;
        }
    }
  }
}

}  // namespace
