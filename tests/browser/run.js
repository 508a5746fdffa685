// Runs one browser check: node run.js CASE [--option value ...]
//
// CASE names a module in cases/ that exports run(browser, checks, options)
// (see lib.js for what it can use). Exit status 0 when every check passed,
// 1 when one failed, 77 (skipped) when chromium or the node modules are
// missing, saying which.
'use strict';

const path = require('path');
const lib = require('./lib');

async function main() {
  const [name, ...rest] = process.argv.slice(2);
  if (!name || !/^[a-z][a-z0-9-]*$/.test(name)) {
    console.error('usage: node run.js CASE [--option value ...]');
    return 2;
  }
  const test = require(path.join(__dirname, 'cases', name + '.js'));
  const checks = new lib.Checks();
  let browser;
  try {
    browser = await lib.launch();
    await test.run(browser, checks, lib.options(rest));
  } catch (e) {
    if (e instanceof lib.Skip) {
      console.log('SKIP: ' + e.message);
      return lib.SKIP;
    }
    checks.failures.push(`${checks.where}: ${e.stack || e}`);
  } finally {
    if (browser) await browser.close();
    lib.removeScratch();
  }
  for (const f of checks.failures) console.log('FAIL: ' + f);
  console.log(`${name}: ${checks.passed} checks passed, ${checks.failures.length} failed`);
  return checks.failures.length ? 1 : 0;
}

main().then((status) => process.exit(status), (e) => {
  console.error(e);
  process.exit(1);
});
