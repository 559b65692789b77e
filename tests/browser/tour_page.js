// Headless Chromium over published tours opened from file://: the browser, a tour page that
// is ready, and lossless screenshots of what it shows.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { chromium } = require('playwright-core');
const { decodePng } = require('./png_pixels');

// Runs body(context) in a fresh profile and removes the profile afterwards; contextOptions
// (a phone's isMobile, hasTouch, deviceScaleFactor ...) go to the browser context.
async function withBrowser(body, contextOptions = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tour-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    ...contextOptions,
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  try {
    return await body(context);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// Opens <dir>/<name>.html at the given window size and waits until the viewer says it is
// ready. Requested URLs and console errors are appended to the given arrays. The viewer's
// buttons are hidden unless asked for: screenshots compare the picture alone.
async function openTour(context, dir, name, viewport, requests, errors, { controls = false } = {}) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(pathToFileURL(path.join(dir, name + '.html')).href);
  await page.waitForFunction(() => window.VTready === true, null, { timeout: 30000 });
  if (!controls) await page.addStyleTag({ content: '.VTcontrols { display: none !important; }' });
  return page;
}

// Lets two frames pass, so that what the last call changed is on screen.
async function settle(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// A screenshot straight from the DevTools protocol: cheaper than the page's own, which
// matters for tests that take hundreds. Returns the PNG bytes. The shot is clipped to the
// page's viewport: on a loaded machine the protocol now and then captures the whole window,
// not only the emulated viewport, while two pages of the browser are busy.
async function quickShot(page) {
  if (!page.quickShotSession) page.quickShotSession = await page.context().newCDPSession(page);
  await settle(page);
  const { width, height } = page.viewportSize();
  const { data } = await page.quickShotSession.send('Page.captureScreenshot', {
    format: 'png', optimizeForSpeed: true, clip: { x: 0, y: 0, width, height, scale: 1 },
  });
  return Buffer.from(data, 'base64');
}

// Prints each check and counts the failed ones; finish() prints the sum and ends the process.
const checks = {
  failures: 0,
  check(ok, what) {
    console.log((ok ? 'ok   ' : 'FAIL ') + what);
    if (!ok) checks.failures++;
    return ok;
  },
  finish() {
    console.log(checks.failures ? `${checks.failures} check(s) failed` : 'all checks passed');
    process.exit(checks.failures ? 1 : 0);
  },
};

module.exports = { withBrowser, openTour, settle, quickShot, decodePng, check: checks.check, finish: checks.finish };
