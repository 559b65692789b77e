// What a screenshot of the direction-field tour must show: each pixel the colour of the
// direction it looks at (128 + 110 (x, y, z), x toward the panorama's first column, z up).
'use strict';

const DARK = 60;  // r + g + b below this is the page; the darkest direction sums to 194
const TOLERANCE = 10;  // per channel, for resampling on the way from the sphere to the screen

const rad = (d) => d * Math.PI / 180;

// Compares a screenshot with what the view should show. The fixture's colour of a direction
// is 128 + 110 (x, y, z), x toward the panorama's first column, z up. Pan 0 looks at the
// middle column and grows to the right, tilt > 0 looks down, fov is vertical.
function compare(img, view) {
  const L = Math.PI + rad(view.pan), e = -rad(view.tilt);
  const F = [Math.cos(e) * Math.cos(L), Math.cos(e) * Math.sin(L), Math.sin(e)];
  const R = [-Math.sin(L), Math.cos(L), 0];
  const U = [-Math.sin(e) * Math.cos(L), -Math.sin(e) * Math.sin(L), Math.cos(e)];
  const f = (img.height / 2) / Math.tan(rad(view.fov) / 2);
  const { width, height, channels, data } = img;
  let dark = 0, wrong = 0, worst = 0, where = null;
  for (let y = 0; y < height; ++y) {
    const v = y + 0.5 - height / 2;
    // The direction of the row's first pixel, and its step along the row.
    const r0 = [0, 1, 2].map((i) => f * F[i] + (0.5 - width / 2) * R[i] - v * U[i]);
    for (let x = 0, at = y * width * channels; x < width; ++x, at += channels) {
      const dx = r0[0] + x * R[0], dy = r0[1] + x * R[1], dz = r0[2];
      const s = 110 / Math.sqrt(dx * dx + dy * dy + dz * dz);
      const r = data[at], g = data[at + 1], b = data[at + 2];
      if (r + g + b < DARK) dark++;
      const off = Math.max(Math.abs(r - 128 - s * dx), Math.abs(g - 128 - s * dy),
                           Math.abs(b - 128 - s * dz));
      if (off > TOLERANCE) wrong++;
      if (off > worst) { worst = off; where = [x, y]; }
    }
  }
  return { dark, wrong, worst, where };
}

module.exports = { compare, DARK, TOLERANCE, rad };
