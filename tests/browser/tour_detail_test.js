// What a visitor expects of a tour beyond looking round: detail at the panorama's own
// resolution (tiles loaded by the zoom, only those in view), no dragging into black on a
// partial panorama, a flick that coasts, fullscreen, the phone's faces on a phone, the preview
// before the faces (over http, with the faces held back), and the turn after a while idle.
// Usage: node tour_detail_test.js <tour_fixture> <viewer resources> <output folder>
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { execFileSync } = require('child_process');
const { withBrowser, openTour, settle, decodePng, check, finish } = require('./tour_page');
const { compare, DARK, rad } = require('./direction_field');

const [fixture, resources, outDir] = process.argv.slice(2);

async function shot(page, file) {
  await settle(page);
  return decodePng(await page.screenshot({ path: path.join(outDir, file) }));
}

// Waits until every tile the viewer placed has arrived.
async function tilesArrived(page) {
  await page.waitForFunction(() => {
    const tiles = Array.from(document.querySelectorAll('img.VTtile'));
    return tiles.length > 0 && tiles.every((t) => t.complete);
  }, null, { timeout: 20000 });
  await settle(page);
}

// The pans of the next frames, for a second and a half.
function framePans(page) {
  return page.evaluate(() => new Promise((done) => {
    const pans = [], end = performance.now() + 1500;
    (function frame() {
      pans.push(window.VTviewer.getView().pan);
      if (performance.now() < end) requestAnimationFrame(frame); else done(pans);
    })();
  }));
}

async function detailChecks(context, bigDir) {
  const requests = [], errors = [];
  const page = await openTour(context, bigDir, 'Big', { width: 800, height: 600 }, requests, errors);
  const detail = await page.evaluate(() => window.VTdetail);
  check(detail && detail.tiles && detail.tiles.levels[0] === 1274,
        `a 4000-wide sphere has tiles up to faces of 1274 (${JSON.stringify(detail && detail.tiles)})`);
  check(!requests.some((u) => u.includes('/tiles/')), 'the opening view loads no tile');

  // Zoomed in as far as the viewer lets: a screen pixel for a pixel of the panorama.
  const view = await page.evaluate(() => window.VTviewer.setView(0, 0, 1));
  const screenPerDegree = (300 / Math.tan(rad(view.fov) / 2)) * Math.PI / 180;
  const panoPerDegree = 4000 / 360;
  const ratio = screenPerDegree / panoPerDegree;
  check(ratio >= 0.9 && ratio <= 1.1,
        `the narrowest view (fov ${view.fov.toFixed(1)}) shows ${(100 * ratio).toFixed(0)} % of the panorama's detail`);
  await tilesArrived(page);
  const tilesNow = requests.filter((u) => u.includes('/tiles/1274/'));
  check(tilesNow.length > 0 && tilesNow.length < 54,
        `zoomed in, ${tilesNow.length} of the 54 finest tiles are loaded`);
  let r = compare(await shot(page, 'big_zoomed_front.png'), view);
  check(r.dark === 0 && r.wrong === 0, `the tiles show the right directions (${r.wrong} wrong, worst ${r.worst.toFixed(1)})`);

  for (const [pan, tilt] of [[180, 0], [90, -80], [-45, 60]]) {
    const v = await page.evaluate((w) => window.VTviewer.setView(w[0], w[1], 1), [pan, tilt]);
    await tilesArrived(page);
    r = compare(await shot(page, `big_zoomed_${pan}_${tilt}.png`), v);
    check(r.dark === 0 && r.wrong === 0, `at pan ${pan} tilt ${tilt} the tiles show the right directions ` +
          `(${r.wrong} wrong, worst ${r.worst.toFixed(1)} at ${r.where})`);
  }
  await page.evaluate(() => window.VTviewer.setView(180, 0, 1));
  await tilesArrived(page);
  const front = await page.evaluate(() =>
    Array.from(document.querySelectorAll('img.VTtile')).filter((t) => t.key.split('/')[1] === '2').length);
  check(front === 0, `looking back, the front face's tiles are let go (${front} placed)`);
  await page.evaluate(() => window.VTviewer.setView(0, 0, 70));
  await settle(page);
  await settle(page);
  const wide = await page.evaluate(() => document.querySelectorAll('img.VTtile').length);
  check(wide === 0, `zoomed out again, the faces alone are shown (${wide} tiles placed)`);

  // A flick: the view goes on turning after the button is up, ever slower, and stops. The
  // pointer's moves are given in one go, so that a loaded machine cannot space them out.
  const flick = await page.evaluate(() => new Promise((done) => {
    const root = window.VTviewer.root;
    const at = (type, x) => root.dispatchEvent(new PointerEvent(type, {
      pointerId: 7, clientX: x, clientY: 300, bubbles: true, cancelable: true, isPrimary: true }));
    at('pointerdown', 400);
    for (let x = 420; x <= 480; x += 20) at('pointermove', x);
    at('pointerup', 480);
    const released = window.VTviewer.getView().pan;
    const frames = [], end = performance.now() + 1500;
    (function frame() {
      frames.push([performance.now(), window.VTviewer.getView().pan]);
      if (performance.now() < end) requestAnimationFrame(frame); else done({ released, frames });
    })();
  }));
  const turn = (a, b) => Math.abs(((b - a) % 360 + 540) % 360 - 180);
  const f = flick.frames, last = f[f.length - 1];
  const coasted = turn(flick.released, last[1]);
  // Degrees a millisecond over the first and the last third of the frames.
  const speed = (from, to) => turn(f[from][1], f[to][1]) / Math.max(1, f[to][0] - f[from][0]);
  const third = Math.max(1, Math.floor(f.length / 3));
  const early = speed(0, third), late = speed(f.length - 1 - third, f.length - 1);
  check(coasted > 2, `a flick coasts on ${coasted.toFixed(1)} degrees after the release`);
  check(late < early, `and slows (${early.toFixed(4)} then ${late.toFixed(4)} degrees a millisecond)`);

  // Fullscreen by the F key and by the button.
  await page.addStyleTag({ content: '.VTcontrols { display: flex !important; }' });
  await page.keyboard.press('f');
  await page.waitForFunction(() => document.fullscreenElement === window.VTviewer.root, null, { timeout: 5000 })
      .then(() => check(true, 'F turns fullscreen on'), () => check(false, 'F turns fullscreen on'));
  await page.keyboard.press('f');
  await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 5000 })
      .then(() => check(true, 'and F again off'), () => check(false, 'and F again off'));
  await page.click('.VTfullscreen');
  await page.waitForFunction(() => document.fullscreenElement === window.VTviewer.root, null, { timeout: 5000 })
      .then(() => check(true, 'the button turns fullscreen on'), () => check(false, 'the button turns fullscreen on'));
  await page.close();
  check(errors.length === 0, 'no console errors' + (errors.length ? ': ' + errors.join(' | ') : ''));
}

async function partialChecks(context, partDir) {
  const errors = [];
  const page = await openTour(context, partDir, 'Part', { width: 800, height: 600 }, [], errors);
  const limits = await page.evaluate(() => [window.VTviewer.min, window.VTviewer.max]);
  const near = (a, b) => Math.abs(a - b) <= 1;
  check(near(limits[0].pan, -60) && near(limits[1].pan, 60) && near(limits[0].tilt, -30) && near(limits[1].tilt, 30),
        `a partial panorama bounds the view by its photos (${JSON.stringify(limits)})`);
  const drags = [[-3000, 0], [3000, 0], [0, -3000], [0, 3000]];
  for (const [dx, dy] of drags) {
    await page.mouse.move(400, 300);
    await page.mouse.down();
    await page.mouse.move(400 + dx / 10, 300 + dy / 10, { steps: 10 });
    await page.mouse.move(400 + dx, 300 + dy, { steps: 20 });
    await page.mouse.up();
    await page.waitForFunction(() => !window.VTviewer.coast, null, { timeout: 10000 });
    await page.mouse.wheel(0, 2000);
    const img = await shot(page, `part_drag_${dx}_${dy}.png`);
    let dark = 0;
    for (let i = 0; i < img.data.length; i += img.channels)
      if (img.data[i] + img.data[i + 1] + img.data[i + 2] < DARK) dark++;
    const share = dark / (img.width * img.height);
    check(share < 0.005, `dragged ${dx},${dy} and zoomed out: ${(100 * share).toFixed(2)} % of the screen is black`);
  }
  await page.close();
  check(errors.length === 0, 'no console errors' + (errors.length ? ': ' + errors.join(' | ') : ''));
}

async function phoneChecks(bigDir) {
  await withBrowser(async (context) => {
    const requests = [], errors = [];
    const page = await openTour(context, bigDir, 'Big', { width: 390, height: 844 }, requests, errors,
                                { controls: true });
    const layout = await page.evaluate(() => window.innerWidth);
    check(layout === 390, `a 390 x 844 phone lays the tour out at its own width (${layout})`);
    const faces = requests.filter((u) => /_\d\.png$/.test(u));
    check(faces.length === 6 && faces.every((u) => u.includes('/Iphone/')), 'and shows the phone faces');
    check(await page.$('.VTgyro') !== null, 'a phone is offered the gyroscope');
    await page.close();
    check(errors.length === 0, 'no console errors' + (errors.length ? ': ' + errors.join(' | ') : ''));
  }, { isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
}

// Serves the tour folder over http; face requests are held back until released.
function serve(root) {
  const held = [];
  let holding = true;
  const server = http.createServer((req, res) => {
    const file = path.join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (req.url === '/favicon.ico') {  // the browser's own request, not the tour's
      res.writeHead(204);
      res.end();
      return;
    }
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    const send = () => {
      res.writeHead(200);
      fs.createReadStream(file).pipe(res);
    };
    if (holding && /\/(Ipad|Iphone)\//.test(file)) held.push(send); else send();
  });
  return new Promise((ready) => server.listen(0, '127.0.0.1', () => ready({
    url: `http://127.0.0.1:${server.address().port}/`,
    release: () => { holding = false; held.splice(0).forEach((s) => s()); },
    close: () => new Promise((r) => server.close(r)),
  })));
}

async function previewChecks(context, bigDir) {
  const server = await serve(bigDir);
  const errors = [];
  const page = await context.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
  await page.addInitScript(() => {
    document.addEventListener('DOMContentLoaded', () => {
      const s = document.createElement('style');
      s.textContent = '.VTcontrols { display: none !important; }';
      document.head.appendChild(s);
    });
  });
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(server.url + 'Big.html', { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.VTpreviewShown === true, null, { timeout: 20000 });
  const view = await page.evaluate(() => window.VTviewer.getView());
  // The strip has loaded; a busy machine paints its planes a few frames later. The faces are
  // held back, so whatever shows until then is the preview.
  let r;
  for (const until = Date.now() + 10000; ;) {
    r = compare(await shot(page, 'preview_before_faces.png'), view);
    if (r.dark === 0 || Date.now() > until) break;
  }
  const faces = await page.evaluate(() => window.VTready === true);
  // The preview's faces are 128 pixels: near the right colours, not exact.
  check(!faces && r.dark === 0 && r.worst < 40,
        `over http the preview shows before the faces (${r.dark} dark, worst ${r.worst.toFixed(1)})`);
  server.release();
  await page.waitForFunction(() => window.VTready === true, null, { timeout: 20000 });
  const after = compare(await shot(page, 'faces_over_http.png'), view);
  check(after.wrong === 0, `then the faces (${after.wrong} wrong)`);
  await page.close();
  await server.close();
  check(errors.length === 0, 'no console errors' + (errors.length ? ': ' + errors.join(' | ') : ''));
}

async function idleChecks(context, bigDir) {
  const page = await context.newPage();
  await page.addInitScript(() => { window.VTidleTurnAfter = 1; });
  await page.setViewportSize({ width: 800, height: 600 });
  await page.goto(require('url').pathToFileURL(path.join(bigDir, 'Big.html')).href);
  await page.addStyleTag({ content: '.VTcontrols { display: none !important; }' });
  await page.waitForFunction(() => window.VTready === true, null, { timeout: 30000 });
  const start = await page.evaluate(() => window.VTviewer.getView().pan);
  await page.waitForFunction((s) => Math.abs(window.VTviewer.getView().pan - s) > 1, start, { timeout: 10000 })
      .then(() => check(true, 'left idle, the view turns by itself'),
            () => check(false, 'left idle, the view turns by itself'));
  await page.mouse.move(400, 300);
  await page.mouse.down();
  const held = await page.evaluate(() => window.VTviewer.getView().pan);
  const pans = await framePans(page);
  await page.mouse.up();
  check(pans.every((p) => p === held), 'a touch stops the turn');
  await page.close();
}

async function main() {
  fs.rmSync(outDir, { recursive: true, force: true });
  fs.mkdirSync(outDir, { recursive: true });
  const tours = path.join(outDir, 'tours');
  execFileSync(fixture, [tours, resources, 'Big', '-180', '180', 'height=2000'], { stdio: 'inherit' });
  execFileSync(fixture, [tours, resources, 'Part', '-180', '180', 'box=-60,60,-30,30'], { stdio: 'inherit' });
  const bigDir = path.join(tours, 'Big', 'Html5');
  const partDir = path.join(tours, 'Part', 'Html5');
  await withBrowser(async (context) => {
    await detailChecks(context, bigDir);
    await partialChecks(context, partDir);
    await previewChecks(context, bigDir);
    await idleChecks(context, bigDir);
  });
  await phoneChecks(bigDir);
  finish();
}

main().catch((e) => { console.error(e); process.exit(1); });
