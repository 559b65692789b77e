// Copies and bulk updates of a document whose images all share one lens: the cost should grow
// with the images and chain members, not with images times chain length.
#include <benchmark/benchmark.h>

#include <string>

#include "panodata/ImageVariableGroup.h"
#include "panodata/Panorama.h"

namespace {

using namespace ZerivBase;

void oneLens(Panorama& pano, unsigned int images) {
  for (unsigned int i = 0; i < images; ++i) {
    SrcPanoImage img;
    img.setFilename("p" + std::to_string(i) + ".jpg");
    img.setSize(vigra::Size2D(4000, 3000));
    img.setYaw(i * 360.0 / images);
    pano.appendImage(img);
  }
  LensStackGroups groups(pano);
  for (unsigned int i = 1; i < images; ++i) groups.getLenses().switchParts(i, 0);
  pano.finishChanges();
}

void BM_Clone(benchmark::State& state) {
  Panorama pano;
  oneLens(pano, static_cast<unsigned int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<PanoramaData> copy = pano.clone();
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Clone)->Arg(50)->Arg(100)->Arg(200)->Complexity();

void BM_SetAllVariables(benchmark::State& state) {
  Panorama pano;
  oneLens(pano, static_cast<unsigned int>(state.range(0)));
  NamedVariablesVector tables = pano.allVariableTables();
  for (NamedVariables& t : tables) t.at("y").setValue(t.at("y").getValue() + 1.0);
  for (auto _ : state) {
    pano.setAllVariables(tables);
    pano.finishChanges();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SetAllVariables)->Arg(50)->Arg(100)->Arg(200)->Complexity();

}  // namespace

BENCHMARK_MAIN();
