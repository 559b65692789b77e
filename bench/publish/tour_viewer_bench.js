// The published tour in headless Chromium, as a visitor meets it: the time to the preview and to
// the first frame of the faces, the frame rate of a drag (at the opening view and zoomed in to
// the finest tiles), the share of the panorama's detail at the narrowest view, and the memory
// of the browser's processes (the sum of their resident sizes, read from /proc).
//   node bench/publish/tour_viewer_bench.js <tour page.html> [width height [http]]
// Needs playwright-core (tests/browser's node_modules) and /usr/bin/chromium.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { chromium } = require(path.join(__dirname, '../../tests/browser/node_modules/playwright-core'));

function residentMb(profile) {
  let kb = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes(profile)) continue;
      const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (m) kb += +m[1];
    } catch (e) { /* gone meanwhile */ }
  }
  return kb / 1024;
}

function serve(root) {
  const server = http.createServer((req, res) => {
    const file = path.join(root, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    res.writeHead(200);
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)));
}

// Frames drawn while the view turns by a steady drag for two seconds.
async function dragFps(page, w, h) {
  await page.mouse.move(w / 2, h / 2);
  await page.mouse.down();
  const counting = page.evaluate(() => new Promise((done) => {
    let frames = 0;
    const end = performance.now() + 2000;
    (function frame() { frames++; if (performance.now() < end) requestAnimationFrame(frame); else done(frames / 2); })();
  }));
  const started = Date.now();
  for (let i = 0; Date.now() - started < 2000; ++i) await page.mouse.move(w / 2 + 200 * Math.sin(i / 20), h / 2);
  await page.mouse.up();
  return counting;
}

async function main() {
  const [pageFile, width = '1280', height = '800', over] = process.argv.slice(2);
  const w = +width, h = +height;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tour-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, viewport: { width: w, height: h },
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  let server = null;
  try {
    const page = await context.newPage();
    let url = pathToFileURL(path.resolve(pageFile)).href;
    if (over === 'http') {
      server = await serve(path.dirname(path.resolve(pageFile)));
      url = `http://127.0.0.1:${server.address().port}/${path.basename(pageFile)}`;
    }
    await page.goto(url, { waitUntil: 'commit' });
    const previewMs = await (await page.waitForFunction(
        () => (window.VTpreviewShown === true || window.VTready === true) && performance.now(), null, { timeout: 60000, polling: 'raf' })).jsonValue();
    const readyMs = await (await page.waitForFunction(
        () => window.VTready === true && performance.now(), null, { timeout: 60000, polling: 'raf' })).jsonValue();
    await page.waitForTimeout(500);
    const fpsOpen = await dragFps(page, w, h);
    const view = await page.evaluate(() => window.VTviewer.setView(0, 0, 1));
    await page.waitForFunction(() => {
      const t = Array.from(document.querySelectorAll('img.VTtile'));
      return t.length === 0 || t.every((i) => i.complete);
    }, null, { timeout: 60000 });
    const detail = await page.evaluate(() => window.VTdetail || null);
    const widthPx = detail && detail.tiles ? detail.tiles.levels[0] * Math.PI : null;
    const screenPerDegree = (h / 2 / Math.tan(view.fov * Math.PI / 360)) * Math.PI / 180;
    const fpsZoomed = await dragFps(page, w, h);
    const memory = residentMb(profile);
    console.log(JSON.stringify({
      page: pageFile, window: `${w}x${h}`, over: over || 'file',
      previewMs: Math.round(previewMs), firstFrameMs: Math.round(readyMs), dragFps: fpsOpen, zoomedDragFps: fpsZoomed,
      narrowestFov: +view.fov.toFixed(2),
      detailShare: widthPx ? +(screenPerDegree / (widthPx / 360)).toFixed(3) : null,
      tilesPlaced: await page.evaluate(() => document.querySelectorAll('img.VTtile').length),
      browserMb: Math.round(memory),
    }));
  } finally {
    await context.close();
    if (server) server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
