// The options of the panorama to be produced: output projection and its parameters,
// field of view, size and region of interest, file name and format, TIFF and JPEG settings,
// interpolator, blender, remapper, optimiser thresholds and the "#zeriv_" output switches.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include <vigra/diff2d.hxx>

namespace ZerivBase {

// One parameter of a projection as libpano13 describes it.
struct ProjectionParameter {
  double minValue = 0.0;
  double maxValue = 0.0;
  std::string name;
  double defValue = 0.0;
};

// What libpano13's projection-features query says about one projection number.
struct ProjectionFeatures {
  int projection = 0;
  int internalFormat = 0;  // libpano13's code for the projection (read by the transforms)
  double maxVFOV = 0.0;    // degrees
  double maxHFOV = 0.0;    // degrees
  std::string name;
  int numberOfParameters = 0;            // the first entries of parm are valid
  std::array<ProjectionParameter, 3> parm;
};

// Queries libpano13 for a projection number; false (and an empty record) when it is unknown.
bool queryProjectionFeatures(int projection, ProjectionFeatures& features);

// The output options of a panorama document. The fields from projectionFeatures to outputRegion
// are kept consistent by the setters below; read them directly, change them through the setters.
class PanoramaOptions {
 public:
  // Number of panorama projections this system offers (libpano13 knows more).
  static constexpr int projectionCount = 12;
  static constexpr int formatCount = 20;

  PanoramaOptions();
  PanoramaOptions(const PanoramaOptions&) = default;
  PanoramaOptions& operator=(const PanoramaOptions&) = default;
  virtual ~PanoramaOptions() = default;

  // Every field to its default.
  virtual void reset();

  // Name of a format number 0..19; "" for a number outside the table.
  static std::string getFormatName(int format);
  // Number of a format name (exact, case-sensitive); an unknown name logs an error and gives 3.
  static int getFormatFromName(const std::string& name);
  // Extension of outputFormat; "" when outputFormat is outside the table.
  std::string getOutputExtension() const;

  // Whether the vertical view of the projection can be derived from the height.
  static bool canConvertFov(int projection);

  void setProjection(int projection);
  void setProjectionParameters(const std::vector<double>& values);
  void resetProjectionParameters();
  void setWidth(unsigned int width, bool keepView = true);
  void setHeight(unsigned int height);
  void setHorizontalFov(double degrees, bool keepView = true);
  // The vertical view in degrees, from the height through the coordinate transform.
  double getVerticalFov() const;
  // Sets the height that gives the vertical view (convertible projections only).
  void setVerticalFov(double degrees);
  // The region clipped to (0, 0, width, height).
  void setOutputRegion(const vigra::Rect2D& region);

  // The p-line and the m-line of the panorama script; the short p-line with the
  // optimiser flag. Reals use the stream's current precision.
  void printScriptLine(std::ostream& o, bool forOptimizer = false) const;

  std::string outputFile;
  int outputFormat;
  int outputJPEGQuality;
  std::string tiffCompression;
  bool tiffSaveCropped;
  int colorCorrection;
  unsigned int colorReferenceImage;
  double gamma;
  int interpolator;
  unsigned int optimizeReferenceImage;
  int remapAcceleration;
  int blender;
  int mergeMode;
  int remapper;
  bool remapOnGpu;
  bool writeCoordinateImages;
  double huberSigma;
  double photometricHuberSigma;
  double optimizerFlagS;
  int outputMode;
  bool outputLDRBlended;
  bool outputLDRLayers;
  bool outputLDRExposureRemapped;
  bool outputLDRExposureLayers;
  bool outputLDRExposureLayersFused;
  bool outputLDRExposureBlended;
  bool outputHDRBlended;
  bool outputHDRLayers;
  bool outputHDRStacks;
  std::string outputLayersCompression;
  std::string outputImageType;
  std::string outputImageTypeCompression;
  std::string outputImageTypeHDR;
  std::string outputImageTypeHDRCompression;
  std::string kjblendOptions;
  std::string kjfuseOptions;
  std::string hdrmergeOptions;
  double outputExposureValue;
  std::vector<float> outputResponseParams;
  std::string outputPixelType;

  ProjectionFeatures projectionFeatures;
  double hfov;
  int projection;
  std::vector<double> projectionParameters;
  unsigned int width;
  unsigned int height;
  vigra::Rect2D outputRegion;

 private:
  bool regionIsWhole() const;
  void applyHeight(unsigned int h, bool wasWhole);
};

}  // namespace ZerivBase
