// Looks all around a published full sphere, on the tablet and the phone sheets and at two
// window sizes: every pixel of every view must show the direction it looks at (the fixture's
// colours encode directions and hold no dark pixel), never the page behind the faces; and the
// opening view must be drawn as getView() reports it.
// Usage: node tour_sphere_test.js <tour_fixture> <viewer resources> <output folder>
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { withBrowser, openTour, settle, quickShot, decodePng } = require('./tour_page');
const { compare } = require('./direction_field');

const [fixture, resources, outDir] = process.argv.slice(2);
const FOV_MIN = 1, FOV_INIT = 80, FOV_MAX = 170;  // the widest range the viewer accepts
const KEEP_SHOTS = 40;  // screenshots of failing views kept for a look

let failures = 0, kept = 0;
function check(ok, what) {
  if (!ok || process.env.VERBOSE) console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
  return ok;
}

function samePixels(a, b) {
  return a.width === b.width && a.height === b.height && a.data.equals(b.data);
}

function keep(png, file) {
  if (kept++ < KEEP_SHOTS) fs.writeFileSync(path.join(outDir, file), png);
}

function angleGap(a, b) { return Math.abs(((a - b) % 360 + 540) % 360 - 180); }

async function look(page, label, want) {
  const got = await page.evaluate((w) => window.VTviewer.setView(w.pan, w.tilt, w.fov), want);
  const png = await quickShot(page);
  const r = compare(decodePng(png), got);
  const at = `${label} pan ${want.pan} tilt ${want.tilt} fov ${want.fov}`;
  const asked = angleGap(got.pan, want.pan) < 1e-6 && got.tilt === want.tilt && got.fov === want.fov;
  check(asked, `${at}: the viewer takes the view as asked (${JSON.stringify(got)})`);
  const ok = check(r.dark === 0 && r.wrong === 0,
                   `${at}: ${r.dark} pixels show the page, ${r.wrong} another direction ` +
                   `(worst ${r.worst.toFixed(1)} at ${r.where})`);
  if (!ok) keep(png, `${label}_pan${want.pan}_tilt${want.tilt}_fov${want.fov}.png`.replace(/ /g, '_'));
}

// The opening view against the same view set again: the same pixels, and the right picture.
async function checkOpening(page, label) {
  const openPng = await quickShot(page);
  const opened = decodePng(openPng);
  const view = await page.evaluate(() => window.VTviewer.getView());
  const r = compare(opened, view);
  await page.evaluate(() => { const v = window.VTviewer; v.setView(v.getView().pan, v.getView().tilt, v.getView().fov); });
  const againPng = await quickShot(page);
  const same = samePixels(opened, decodePng(againPng));
  check(same, `${label}: the opening view ${JSON.stringify(view)} looks as setView(getView()) draws it`);
  check(r.dark === 0 && r.wrong === 0, `${label}: the opening view shows its directions ` +
        `(${r.dark} dark, ${r.wrong} wrong, worst ${r.worst.toFixed(1)} at ${r.where})`);
  if (!same || r.wrong) {
    keep(openPng, `${label}_opening.png`.replace(/ /g, '_'));
    keep(againPng, `${label}_opening_set_again.png`.replace(/ /g, '_'));
  }
}

async function lookAround(page, label) {
  for (let tilt = -90; tilt <= 90; tilt += 15)
    for (let pan = 0; pan < 360; pan += 15) await look(page, label, { pan, tilt, fov: FOV_INIT });
  const fovs = await page.evaluate(() => [window.VTviewer.min.fov, window.VTviewer.max.fov]);
  check(fovs[0] === FOV_MIN && fovs[1] === FOV_MAX, `${label}: the viewer allows fov ${fovs}`);
  for (const fov of fovs)
    for (const [pan, tilt] of [[0, 0], [45, -90], [135, -60], [300, 45], [225, 90], [-60, 15]])
      await look(page, label, { pan, tilt, fov });
}

async function main() {
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const tours = path.join(outDir, 'tours');
  execFileSync(fixture, [tours, resources, 'Sphere', '-180', '180', FOV_MIN, FOV_INIT, FOV_MAX]
                            .map(String), { stdio: 'inherit' });
  const dir = path.join(tours, 'Sphere', 'Html5');

  // Window sizes decide the sheet when the tour opens; a phone's sheet is kept when the window
  // grows afterwards, which is how it reaches the larger sizes.
  const runs = [
    { label: 'tablet 900x600', open: { width: 900, height: 600 }, sheet: 'ipad' },
    { label: 'tablet 1280x800', open: { width: 1280, height: 800 }, sheet: 'ipad' },
    { label: 'phone 900x600', open: { width: 375, height: 667 }, size: { width: 900, height: 600 }, sheet: 'iphone' },
    { label: 'phone 1280x800', open: { width: 667, height: 375 }, size: { width: 1280, height: 800 }, sheet: 'iphone' },
  ];
  const errors = [];
  const started = Date.now();
  const next = async (context) => {
    for (let run; (run = runs.shift());) {
      const page = await openTour(context, dir, 'Sphere', run.open, [], errors);
      const sheet = await page.evaluate(() => document.querySelector('link[rel=stylesheet]').href);
      check(sheet.endsWith(`/css/${run.sheet}.css`), `${run.label}: opens with ${sheet}`);
      await checkOpening(page, `${run.label} (opened at ${run.open.width}x${run.open.height})`);
      if (run.size) {
        await page.setViewportSize(run.size);
        await settle(page);
        await checkOpening(page, `${run.label} (after the window grew)`);
      }
      await lookAround(page, run.label);
      await page.close();
    }
  };
  // Two browsers, one page each, keep two cores busy. Two pages of one browser do not: on a
  // loaded machine, opening or resizing one page now and then lays the other out at the
  // window's own size instead of its emulated viewport.
  await Promise.all([withBrowser(next), withBrowser(next)]);
  check(errors.length === 0, 'no console errors' + (errors.length ? ': ' + errors.join(' | ') : ''));
  console.log(`${((Date.now() - started) / 1000).toFixed(0)} s in the browser`);
  console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
