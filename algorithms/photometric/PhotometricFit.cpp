#include "algorithms/photometric/PhotometricFit.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include <Eigen/Dense>

#include "algorithms/photometric/emor.h"

namespace ZerivBase {
namespace Photometric {

namespace {

constexpr double kLn2 = 0.69314718055994530942;
constexpr int kPhotoParams = 3;  // Eev, ln red balance, ln blue balance
constexpr int kLensParams = 3;   // Vb, Vc, Vd

constexpr int kResponseParams = 5;  // Ra..Re
constexpr double kResponsePull = 3e-6;  // per sample, on the parameters' squares
constexpr double kLeastRise = 0.05;     // the curve's least slope
constexpr double kRiseWeight = 1e3;     // per sample, on each step's shortfall squared
constexpr double kStartPull = 1e-3;     // per sample, on a measured start's offset squared

// The camera curve and its slope; linear (clipped at 1) without a table.
class Response {
 public:
  explicit Response(LUT table) : m_table(std::move(table)) {
    if (m_table.empty()) return;
    makeLutMonotonic(m_table);
    // The inverse on an even grid of values: a look-up per sample instead of a search.
    m_inverse.resize(kInverseSize);
    for (std::size_t i = 0; i < kInverseSize; ++i)
      m_inverse[i] = lookupInverse(m_table, static_cast<double>(i) / (kInverseSize - 1));
  }
  double forward(double x) const { return m_table.empty() ? std::min(x, 1.0) : lookupForward(m_table, x); }
  double inverse(double v) const { return m_table.empty() ? v : lookupForward(m_inverse, v); }
  double slope(double x) const {
    if (!(x >= 0.0) || x >= 1.0) return 0.0;
    if (m_table.empty()) return 1.0;
    const std::size_t n = m_table.size();
    const std::size_t k = std::min(static_cast<std::size_t>(x * (n - 1)), n - 2);
    return (m_table[k + 1] - m_table[k]) * (n - 1);
  }

 private:
  static constexpr std::size_t kInverseSize = 4096;
  LUT m_table;
  LUT m_inverse;
};

// EMoR basis curve k at x in [0, 1].
double basisAt(int k, double x) {
  if (!(x > 0.0)) return 0.0;
  if (x >= 1.0) return 0.0;
  const double* b = emor::basisCurve(static_cast<std::size_t>(k));
  const double at = x * (emor::sampleCount - 1);
  const std::size_t i = static_cast<std::size_t>(at);
  const double f = at - i;
  return (1 - f) * b[i] + f * b[i + 1];
}

double falloff(const Vignetting& v, double r2) { return v[0] + r2 * (v[1] + r2 * (v[2] + r2 * v[3])); }

// The free variables and where each photo's and lens's live in the parameter vector (-1: held).
struct Layout {
  std::vector<int> photo;
  std::vector<int> lens;
  int lensTerms = kLensParams;  // 3: b, c and d; 1: b alone
  int response = -1;            // the first of the EMoR parameters, -1: held
  double responsePull = kResponsePull;
  bool mustRise = false;  // a cost where the curve falls or goes flat
  int size = 0;
};

struct State {
  std::vector<PhotoExposure> photos;
  std::vector<Vignetting> lenses;
  std::vector<float> emor;  // empty: the setup's fixed curve
};

class Problem {
 public:
  Problem(const std::vector<OverlapSample>& samples, const FitSetup& setup, const Layout& layout,
          const std::vector<unsigned>& lensOf)
      : m_samples(samples), m_setup(setup), m_layout(layout), m_lensOf(lensOf) {
    // A curve that is not fitted is read through once.
    if (m_layout.response >= 0) return;
    const Response response = responseOf(State{{}, {}, setup.emor.size() == kResponseParams ? setup.emor : std::vector<float>()});
    m_linear.resize(samples.size());
    for (std::size_t s = 0; s < samples.size(); ++s)
      for (int side = 0; side < 2; ++side)
        for (int c = 0; c < 3; ++c) m_linear[s][side][c] = response.inverse(samples[s].value[side][c]);
  }

  Response responseOf(const State& st) const {
    if (st.emor.empty()) return Response(m_setup.response);
    LUT table;
    fillEmorResponse(st.emor, table);
    return Response(std::move(table));
  }

  // Huber cost, and the normal equations when asked.
  double evaluate(const State& st, Eigen::MatrixXd* h, Eigen::VectorXd* g, double* squares = nullptr) const {
    const double sigma = m_setup.huberSigma;
    double cost = 0.0, sq = 0.0;
    constexpr int kMost = 2 * kPhotoParams + 2 * kLensParams + kResponseParams;
    int idx[kMost];
    double jac[kMost];
    const Response response = responseOf(st);
    for (std::size_t s = 0; s < m_samples.size(); ++s) {
      const OverlapSample& sample = m_samples[s];
      for (int from = 0; from < 2; ++from) {
        const int to = 1 - from;
        const unsigned a = sample.image[from], t = sample.image[to];
        const unsigned la = m_lensOf[a], lt = m_lensOf[t];
        const double ra = sample.radius2[from], rt = sample.radius2[to];
        const double ga = falloff(st.lenses[la], ra), gt = falloff(st.lenses[lt], rt);
        if (!(ga > 1e-3 && gt > 1e-3)) continue;
        const PhotoExposure& ea = st.photos[a];
        const PhotoExposure& et = st.photos[t];
        const double common = std::exp2(ea.eev - et.eev) * gt / ga;
        for (int c = 0; c < 3; ++c) {
          double balance = 1.0;
          if (c == 0) balance = et.whiteBalanceRed / ea.whiteBalanceRed;
          if (c == 2) balance = et.whiteBalanceBlue / ea.whiteBalanceBlue;
          const double y = m_linear.empty() ? response.inverse(sample.value[from][c]) : m_linear[s][from][c];
          const double x = y * common * balance;
          const double r = sample.value[to][c] - response.forward(x);
          const double ar = std::fabs(r);
          sq += r * r;
          const double w = ar <= sigma ? 1.0 : sigma / ar;
          cost += ar <= sigma ? 0.5 * r * r : sigma * ar - 0.5 * sigma * sigma;
          if (!h) continue;
          // d r / d ln x, then the chain to each variable.
          const double fx = response.slope(x);
          const double dx = -fx * x;
          if (dx == 0.0) continue;
          int k = 0;
          if (m_layout.response >= 0) {
            // Both the curve the target is read through and the inverse the source is.
            const double fy = response.slope(y);
            for (int p = 0; p < kResponseParams; ++p) {
              const double dInverse = fy > 1e-6 ? -basisAt(p, y) / fy : 0.0;
              idx[k] = m_layout.response + p;
              jac[k++] = -(basisAt(p, x) + fx * common * balance * dInverse);
            }
          }
          const auto add = [&](int at, double d) {
            if (at < 0) return;
            idx[k] = at;
            jac[k++] = dx * d;
          };
          const int pa = m_layout.photo[a], pt = m_layout.photo[t];
          if (pa >= 0) {
            add(pa, kLn2);
            if (c != 1) add(pa + (c == 0 ? 1 : 2), -1.0);
          }
          if (pt >= 0) {
            add(pt, -kLn2);
            if (c != 1) add(pt + (c == 0 ? 1 : 2), 1.0);
          }
          const int va = m_layout.lens[la], vt = m_layout.lens[lt];
          if (va >= 0) {
            add(va, -ra / ga);
            if (m_layout.lensTerms > 1) {
              add(va + 1, -ra * ra / ga);
              add(va + 2, -ra * ra * ra / ga);
            }
          }
          if (vt >= 0) {
            add(vt, rt / gt);
            if (m_layout.lensTerms > 1) {
              add(vt + 1, rt * rt / gt);
              add(vt + 2, rt * rt * rt / gt);
            }
          }
          for (int p = 0; p < k; ++p) {
            (*g)(idx[p]) += w * jac[p] * r;
            for (int q = 0; q < k; ++q) (*h)(idx[p], idx[q]) += w * jac[p] * jac[q];
          }
        }
      }
    }
    if (squares) *squares = sq;
    if (m_layout.response >= 0 && m_layout.mustRise) cost += risePenalty(st, h, g);
    cost += startPull(st, h, g);
    if (m_layout.response >= 0) {
      // The curve's shape trades against the exposures (a power of the curve with the exposures
      // scaled fits as well): a pull toward the start picks the plainest of the curves that fit.
      const double pull = m_layout.responsePull * static_cast<double>(m_samples.size());
      for (int p = 0; p < kResponseParams; ++p) {
        const double d = static_cast<double>(st.emor[p]) - m_setup.emor[p];
        cost += 0.5 * pull * d * d;
        if (!h) continue;
        (*g)(m_layout.response + p) += pull * d;
        (*h)(m_layout.response + p, m_layout.response + p) += pull;
      }
    }
    return cost;
  }

  // Where the curve falls or goes flat (between the samples, most often below the darkest
  // ones), a steep quadratic cost on the shortfall of each step: the curve must keep rising.
  double risePenalty(const State& st, Eigen::MatrixXd* h, Eigen::VectorXd* g) const {
    const std::size_t n = emor::sampleCount;
    const double least = kLeastRise / (n - 1);
    const double weight = kRiseWeight * static_cast<double>(m_samples.size());
    const double* mean = emor::meanCurve();
    double cost = 0.0;
    for (std::size_t j = 0; j + 1 < n; ++j) {
      double rise = mean[j + 1] - mean[j];
      double basis[kResponseParams];
      for (int p = 0; p < kResponseParams; ++p) {
        basis[p] = emor::basisCurve(p)[j + 1] - emor::basisCurve(p)[j];
        rise += st.emor[p] * basis[p];
      }
      const double r = rise - least;
      if (r >= 0.0) continue;
      cost += 0.5 * weight * r * r;
      if (!h) continue;
      for (int p = 0; p < kResponseParams; ++p) {
        (*g)(m_layout.response + p) += weight * basis[p] * r;
        for (int q = 0; q < kResponseParams; ++q) (*h)(m_layout.response + p, m_layout.response + q) += weight * basis[p] * basis[q];
      }
    }
    return cost;
  }

  double startPull(const State& st, Eigen::MatrixXd* h, Eigen::VectorXd* g) const {
    const double weight = kStartPull * static_cast<double>(m_samples.size());
    double cost = 0.0;
    for (std::size_t i = 0; i < m_setup.startMeasured.size() && i < st.photos.size(); ++i) {
      const int p = m_layout.photo[i];
      if (p < 0 || !m_setup.startMeasured[i]) continue;
      const double d = st.photos[i].eev - m_setup.start[i].eev;
      cost += 0.5 * weight * d * d;
      if (!h) continue;
      (*g)(p) += weight * d;
      (*h)(p, p) += weight;
    }
    return cost;
  }

  State step(const State& st, const Eigen::VectorXd& d) const {
    State next = st;
    for (std::size_t i = 0; i < next.photos.size(); ++i) {
      const int p = m_layout.photo[i];
      if (p < 0) continue;
      next.photos[i].eev += d(p);
      next.photos[i].whiteBalanceRed *= std::exp(d(p + 1));
      next.photos[i].whiteBalanceBlue *= std::exp(d(p + 2));
    }
    for (std::size_t l = 0; l < next.lenses.size(); ++l) {
      const int p = m_layout.lens[l];
      if (p < 0) continue;
      for (int k = 0; k < m_layout.lensTerms; ++k) next.lenses[l][k + 1] += d(p + k);
    }
    if (m_layout.response >= 0)
      for (int k = 0; k < kResponseParams; ++k) next.emor[k] += static_cast<float>(d(m_layout.response + k));
    return next;
  }

 private:
  const std::vector<OverlapSample>& m_samples;
  const FitSetup& m_setup;
  const Layout& m_layout;
  const std::vector<unsigned>& m_lensOf;
  std::vector<std::array<std::array<double, 3>, 2>> m_linear;
};

// Levenberg-Marquardt on the Huber cost, reweighted each iteration. A faint pull toward the
// start keeps variables the samples cannot see (a group of photos linked to nothing held) where
// they began.
State solve(const Problem& problem, const Layout& layout, const State& start, int& iterations) {
  State st = start;
  double lambda = 1e-3;
  constexpr double kPull = 1e-6;
  double cost = problem.evaluate(st, nullptr, nullptr);
  for (iterations = 0; iterations < 60; ++iterations) {
    Eigen::MatrixXd h = Eigen::MatrixXd::Zero(layout.size, layout.size);
    Eigen::VectorXd g = Eigen::VectorXd::Zero(layout.size);
    problem.evaluate(st, &h, &g);
    bool moved = false;
    while (lambda < 1e8) {
      Eigen::MatrixXd damped = h;
      for (int i = 0; i < layout.size; ++i) damped(i, i) += lambda * h(i, i) + kPull;
      const Eigen::VectorXd d = damped.ldlt().solve(-g);
      if (!d.allFinite()) {
        lambda *= 10;
        continue;
      }
      const State next = problem.step(st, d);
      const double nextCost = problem.evaluate(next, nullptr, nullptr);
      if (nextCost < cost) {
        const double gain = cost - nextCost;
        st = next;
        cost = nextCost;
        lambda = std::max(lambda / 3, 1e-7);
        moved = gain > 1e-10 * cost;
        break;
      }
      lambda *= 4;
    }
    if (!moved) break;
  }
  return st;
}

}  // namespace

bool plausibleFalloff(const Vignetting& v, double maxRadius2) {
  for (int i = 0; i <= 64; ++i) {
    const double g = falloff(v, maxRadius2 * i / 64.0);
    if (!std::isfinite(g) || g < 0.0 || g > 1.0 + 1e-9) return false;
  }
  return true;
}

FitResult fitPhotometric(const std::vector<OverlapSample>& all, const FitSetup& setup) {
  const unsigned n = static_cast<unsigned>(setup.start.size());
  std::vector<unsigned> lensOf = setup.lensOf.size() == n ? setup.lensOf : std::vector<unsigned>(n, 0);
  const unsigned lensCount = n ? *std::max_element(lensOf.begin(), lensOf.end()) + 1 : 0;

  FitResult result;
  result.photos = setup.start;
  result.estimated.assign(n, false);
  result.sampleCount.assign(n, 0);
  result.lenses.assign(lensCount, Vignetting{1, 0, 0, 0});
  result.vignettingEstimated.assign(lensCount, false);

  // Photos with too few samples keep their start and give up theirs, which may leave others
  // short in turn.
  std::vector<bool> kept(n, true);
  std::vector<OverlapSample> samples;
  for (bool changed = true; changed;) {
    changed = false;
    samples.clear();
    std::fill(result.sampleCount.begin(), result.sampleCount.end(), 0);
    for (const OverlapSample& s : all) {
      if (s.image[0] >= n || s.image[1] >= n || !kept[s.image[0]] || !kept[s.image[1]]) continue;
      samples.push_back(s);
      ++result.sampleCount[s.image[0]];
      ++result.sampleCount[s.image[1]];
    }
    for (unsigned i = 0; i < n; ++i)
      if (kept[i] && result.sampleCount[i] < setup.minSamples) {
        kept[i] = false;
        changed = true;
      }
  }
  if (samples.empty()) return result;

  const auto layoutFor = [&](int lensTerms, bool response) {
    Layout layout;
    layout.photo.assign(n, -1);
    layout.lens.assign(lensCount, -1);
    layout.lensTerms = lensTerms;
    for (unsigned i = 0; i < n; ++i)
      if (kept[i] && i != setup.reference) {
        layout.photo[i] = layout.size;
        layout.size += kPhotoParams;
      }
    if (lensTerms > 0) {
      std::vector<bool> seen(lensCount, false);
      for (unsigned i = 0; i < n; ++i)
        if (kept[i]) seen[lensOf[i]] = true;
      for (unsigned l = 0; l < lensCount; ++l)
        if (seen[l]) {
          layout.lens[l] = layout.size;
          layout.size += lensTerms;
        }
    }
    if (response) {
      layout.response = layout.size;
      layout.size += kResponseParams;
    }
    return layout;
  };

  // The whole polynomial first; where it bends outside [0, 1] in the frame, b alone; then none.
  const bool emorModel = setup.emor.size() == kResponseParams;
  const State start{setup.start, result.lenses, emorModel ? setup.emor : std::vector<float>()};
  const auto fit = [&](bool response, const State& from, State& fitted, Layout& used,
                       double responsePull = kResponsePull, bool mustRise = false) {
    for (int lensTerms : {kLensParams, 1, 0}) {
      if (!setup.fitVignetting && lensTerms > 0) continue;
      used = layoutFor(lensTerms, response);
      used.responsePull = responsePull;
      used.mustRise = mustRise;
      if (used.size == 0) return;
      const Problem problem(samples, setup, used, lensOf);
      fitted = solve(problem, used, from, result.iterations);
      bool plausible = true;
      for (unsigned l = 0; l < lensCount; ++l)
        if (used.lens[l] >= 0 && !plausibleFalloff(fitted.lenses[l], setup.frameRadius2)) plausible = false;
      if (plausible) return;
    }
    fitted = from;
  };
  State fitted = start;
  Layout used;
  fit(false, start, fitted, used);
  if (used.size == 0) return result;
  result.emor = start.emor;
  // Exposures far enough apart tell the curve's shape from the falloff's: it is fitted too, and
  // kept where it rises throughout and fits the samples better.
  if (emorModel) {
    double lo = 1e9, hi = -1e9;
    for (unsigned i = 0; i < n; ++i)
      if (kept[i]) {
        lo = std::min(lo, fitted.photos[i].eev);
        hi = std::max(hi, fitted.photos[i].eev);
      }
    if (hi - lo >= setup.responseSpan) {
      // A curve that does not rise throughout fits the samples' noise, not the camera: it is fitted
      // again, held nearer the start, a few times; last, made to rise.
      std::vector<std::pair<double, bool>> tries = {{1.0, false}, {2.0, false}, {4.0, false}, {8.0, false}};
      if (setup.curveMustRise) tries.push_back({1.0, true});
      for (const auto& [pull, mustRise] : tries) {
        State withCurve = fitted;
        Layout curveLayout;
        fit(true, fitted, withCurve, curveLayout, pull * kResponsePull, mustRise);
        if (curveLayout.response < 0) break;
        LUT curve;
        fillEmorResponse(withCurve.emor, curve);
        bool rising = curve.front() <= 1e-6 && std::fabs(curve.back() - 1.0) < 1e-3;
        for (std::size_t j = 1; j < curve.size() && rising; ++j) rising = curve[j] > curve[j - 1];
        if (!rising) continue;
        const Problem withProblem(samples, setup, curveLayout, lensOf), withoutProblem(samples, setup, used, lensOf);
        const double with = withProblem.evaluate(withCurve, nullptr, nullptr);
        if (with < 0.9 * withoutProblem.evaluate(fitted, nullptr, nullptr)) {
          fitted = withCurve;
          used = curveLayout;
          result.emor = withCurve.emor;
          result.responseEstimated = true;
        }
        break;
      }
    }
  }
  {
    const Problem before(samples, setup, used, lensOf);
    double sq = 0;
    const double count = 6.0 * samples.size();
    before.evaluate(start, nullptr, nullptr, &sq);
    result.rmsBefore = std::sqrt(sq / count);
    before.evaluate(fitted, nullptr, nullptr, &sq);
    result.rmsAfter = std::sqrt(sq / count);
  }

  for (unsigned i = 0; i < n; ++i) {
    if (!kept[i]) continue;
    const PhotoExposure& e = fitted.photos[i];
    const PhotoExposure& s = setup.start[i];
    const auto balanced = [&](double wb) {
      return std::isfinite(wb) && wb >= setup.minWhiteBalance && wb <= setup.maxWhiteBalance;
    };
    // A value the photos cannot have says the samples misled the fit: the start stays.
    if (std::isfinite(e.eev) && std::fabs(e.eev - s.eev) <= setup.maxEevShift && balanced(e.whiteBalanceRed) &&
        balanced(e.whiteBalanceBlue)) {
      result.photos[i] = e;
      result.estimated[i] = true;
    }
  }
  for (unsigned l = 0; l < lensCount; ++l)
    if (used.lens[l] >= 0) {
      result.lenses[l] = fitted.lenses[l];
      result.vignettingEstimated[l] = true;
    }
  return result;
}

}  // namespace Photometric
}  // namespace ZerivBase
