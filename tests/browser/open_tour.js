// Opens one published tour page from file:// in headless Chromium: the page must get ready
// with no console error and show a lit centre. Exit status 0 when it does.
// Usage: node open_tour.js <page.html> <screenshot.png>
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { chromium } = require('playwright-core');
const { decodePng } = require('./png_pixels');

async function main() {
  const [pageFile, shotFile] = process.argv.slice(2);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tour-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const errors = [];
  try {
    const page = await context.newPage();
    await page.setViewportSize({ width: 800, height: 600 });
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(pathToFileURL(pageFile).href);
    await page.waitForFunction(() => window.VTready === true, null, { timeout: 30000 });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const img = decodePng(await page.screenshot({ path: shotFile }));
    const [r, g, b] = img.at(img.width >> 1, img.height >> 1);
    console.log(`centre ${r} ${g} ${b}; console errors: ${errors.length}`);
    for (const e of errors) console.log('console error: ' + e);
    return errors.length === 0 && r + g + b > 30 ? 0 : 1;
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().then((code) => process.exit(code), (e) => { console.log(String(e)); process.exit(1); });
