// Opens one published tour page from file:// in headless Chromium: the page must get ready
// with no console error and show a lit centre. Exit status 0 when it does.
// Usage: node open_tour.js <page.html> <screenshot.png>
'use strict';
const path = require('path');
const { withBrowser, openTour, settle, decodePng } = require('./tour_page');

async function main() {
  const [pageFile, shotFile] = process.argv.slice(2);
  const errors = [];
  return withBrowser(async (context) => {
    const page = await openTour(context, path.dirname(pageFile), path.basename(pageFile, '.html'),
                                { width: 800, height: 600 }, [], errors);
    await settle(page);
    const img = decodePng(await page.screenshot({ path: shotFile }));
    const [r, g, b] = img.at(img.width >> 1, img.height >> 1);
    console.log(`centre ${r} ${g} ${b}; console errors: ${errors.length}`);
    for (const e of errors) console.log('console error: ' + e);
    return errors.length === 0 && r + g + b > 30 ? 0 : 1;
  });
}

main().then((code) => process.exit(code), (e) => { console.log(String(e)); process.exit(1); });
