// The README's picture of a gallery page: the whole page as headless
// Chromium shows it, `width` CSS pixels wide (default 900).
//
//   node picture.js PAGE.html OUT.png [WIDTH]
'use strict';

const fs = require('fs');
const lib = require('./lib');

async function main() {
  const [page, out, width] = process.argv.slice(2);
  if (!page || !out) {
    console.error('usage: node picture.js PAGE.html OUT.png [WIDTH]');
    return 2;
  }
  return lib.withBrowser('picture', async (browser) => {
    const tab = await lib.openPage(browser, page, Number(width || 900), 600);
    if (tab.problems.length) throw new Error(tab.problems.join('\n'));
    fs.writeFileSync(out, await tab.screenshot({ type: 'png', fullPage: true }));
  });
}

main().then((status) => process.exit(status));
