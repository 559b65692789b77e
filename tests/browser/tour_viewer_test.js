// Opens published tours of the direction field from file:// in headless Chromium and checks
// what the viewer shows: the colour at the centre of the screen encodes the direction seen.
// Usage: node tour_viewer_test.js <tour_fixture> <viewer resources> <output folder>
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { fileURLToPath } = require('url');
const { withBrowser, openTour, settle, decodePng, check, finish } = require('./tour_page');

const [fixture, resources, outDir] = process.argv.slice(2);
function near(got, want, tol) { return got.every((v, i) => Math.abs(v - want[i]) <= tol); }
// The pan (degrees, 0 at the panorama's middle column) that a direction colour stands for.
function panOf([r, g]) {
  const lon = Math.atan2((g - 128) / 110, (r - 128) / 110);
  let pan = lon * 180 / Math.PI - 180;
  while (pan < -180) pan += 360;
  while (pan > 180) pan -= 360;
  return pan;
}

async function shot(page, file) {
  await settle(page);
  const png = await page.screenshot({ path: path.join(outDir, file) });
  return decodePng(png);
}

async function main() {
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const tours = path.join(outDir, 'tours');
  execFileSync(fixture, [tours, resources, 'Full', '-180', '180'], { stdio: 'inherit' });
  execFileSync(fixture, [tours, resources, 'Narrow', '-45', '45'], { stdio: 'inherit' });
  const fullDir = path.join(tours, 'Full', 'Html5');
  const narrowDir = path.join(tours, 'Narrow', 'Html5');

  const requests = [], errors = [];
  await withBrowser(async (context) => {
    const page = await openTour(context, fullDir, 'Full', { width: 800, height: 600 }, requests, errors);
    const views = [
      { pan: 0, tilt: 0, want: [18, 128, 128] },
      { pan: 90, tilt: 0, want: [128, 18, 128] },
      { pan: 180, tilt: 0, want: [238, 128, 128] },
      { pan: -90, tilt: 0, want: [128, 238, 128] },
      { pan: 0, tilt: 90, want: [128, 128, 18] },
      { pan: 0, tilt: -90, want: [128, 128, 238] },
      { pan: 45, tilt: 0, want: [128 - 78, 128 - 78, 128] },  // on the seam of faces 2 and 3
    ];
    for (const v of views) {
      await page.evaluate((w) => window.VTviewer.setView(w.pan, w.tilt, 70), v);
      const img = await shot(page, `view_pan${v.pan}_tilt${v.tilt}.png`);
      const centre = img.at(img.width >> 1, img.height >> 1);
      check(near(centre, v.want, 12), `pan ${v.pan} tilt ${v.tilt}: centre ${centre} near ${v.want}`);
      if (v.pan === 0 && v.tilt === 0) {
        const right = img.at((img.width >> 1) + 150, img.height >> 1);
        check(right[1] < 128, `pan 0: right of centre G ${right[1]} < 128 (not mirrored)`);
      }
    }

    await page.evaluate(() => window.VTviewer.setView(0, 0, 70));
    const before = await page.evaluate(() => window.VTviewer.getView().pan);
    await page.mouse.move(400, 300);
    await page.mouse.down();
    await page.mouse.move(600, 300, { steps: 10 });
    await page.mouse.up();
    // The drag may coast on after the button is up: wait until the view rests.
    await page.waitForFunction(() => !window.VTviewer.coast, null, { timeout: 10000 });
    const after = await page.evaluate(() => window.VTviewer.getView().pan);
    const turned = await shot(page, 'after_drag.png');
    check(Math.abs(after - before) > 10, `a 200-px drag turns the view (pan ${before} -> ${after.toFixed(1)})`);
    check(!near(turned.at(400, 300), [18, 128, 128], 12), 'after the drag the centre shows another direction');
    await page.keyboard.press('ArrowRight');
    const keyed = await page.evaluate(() => window.VTviewer.getView().pan);
    check(keyed > after, 'an arrow key turns the view');
    await page.mouse.wheel(0, 400);
    const zoomed = await page.evaluate(() => window.VTviewer.getView().fov);
    check(zoomed > 70, `the wheel zooms out (fov ${zoomed.toFixed(1)})`);
    await page.close();

    const narrow = await openTour(context, narrowDir, 'Narrow', { width: 800, height: 600 }, requests, errors);
    for (const dx of [-3000, 3000]) {
      await narrow.mouse.move(400, 300);
      await narrow.mouse.down();
      await narrow.mouse.move(400 + dx / 10, 300, { steps: 10 });
      await narrow.mouse.move(400 + dx, 300, { steps: 20 });
      await narrow.mouse.up();
      const img = await shot(narrow, `limited_drag_${dx}.png`);
      let worst = 0;
      for (let x = 0; x < img.width; x += 4) worst = Math.max(worst, Math.abs(panOf(img.at(x, img.height >> 1))));
      check(worst <= 47, `pan limits -45..45 after a drag of ${dx} px: widest pan on screen ${worst.toFixed(1)}`);
    }
    await narrow.close();

    const phoneRequests = [];
    const phone = await openTour(context, fullDir, 'Full', { width: 375, height: 667 }, phoneRequests, errors);
    await shot(phone, 'phone_375x667.png');
    const faces = phoneRequests.filter((u) => /_\d\.png$/.test(u));
    check(faces.length === 6 && faces.every((u) => u.includes('/Iphone/')), 'a 375 x 667 screen loads the Iphone faces');
    check(phoneRequests.some((u) => u.endsWith('/css/iphone.css')), 'and the phone style sheet');
    requests.push(...phoneRequests);
    await phone.close();

    const inside = requests.every((u) => {
      if (!u.startsWith('file://')) return false;
      const p = fileURLToPath(u);
      return p.startsWith(fullDir + path.sep) || p.startsWith(narrowDir + path.sep);
    });
    check(inside, `every request (${requests.length}) is a file inside the tour`);
    check(errors.length === 0, 'no console errors' + (errors.length ? ': ' + errors.join(' | ') : ''));
  });
  finish();
}

main().catch((e) => { console.error(e); process.exit(1); });
