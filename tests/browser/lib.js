// What the browser checks share: the browser (Debian's chromium, through
// puppeteer-core, which never downloads one), pages opened from files with
// every request and console error watched, screenshots decoded to pixels,
// tile text files read, and the checks themselves.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');

// Ends the run as skipped: CTest's SKIP_RETURN_CODE.
const SKIP = 77;

class Skip extends Error {}

// The browser: $CHROMIUM, or Debian's.
function chromiumPath() {
  const candidates = [process.env.CHROMIUM, '/usr/bin/chromium'].filter(Boolean);
  const found = candidates.find((p) => fs.existsSync(p));
  if (!found)
    throw new Skip('chromium is not installed (Debian package chromium; setup/dependencies.sh test)');
  return found;
}

function puppeteer() {
  try {
    return require('puppeteer-core');
  } catch (e) {
    throw new Skip('the node modules of tests/browser are missing: run setup/dependencies.sh test, ' +
                   'or npm ci in tests/browser');
  }
}

async function launch() {
  const executablePath = chromiumPath();
  const args = ['--disable-gpu', '--no-first-run', '--no-default-browser-check', '--hide-scrollbars',
                '--force-color-profile=srgb', '--font-render-hinting=none'];
  // Chromium's sandbox refuses to run as root (CI runs as root).
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer().launch({ executablePath, headless: true, args, timeout: 60000 });
}

// Runs `body` with a browser, closed after it whatever happens: the exit
// status, 0 when body returned, 1 with the error (a skip as `name`: why).
// For the programs that use the browser outside the checks.
async function withBrowser(name, body) {
  let browser;
  try {
    browser = await launch();
    await body(browser);
  } catch (e) {
    console.error(e instanceof Skip ? name + ': ' + e.message : e);
    return 1;
  } finally {
    if (browser) await browser.close();
  }
  return 0;
}

// Opens `file` in a new tab of `width` x `height` CSS pixels at one
// device pixel each, at `fragment` if one is given (as a URL has it, after
// its '#'). Every request other than the file itself and data: URIs,
// every console error (a refusal by the page's policy among them) and
// every page error is kept in page.problems.
async function openPage(browser, file, width = 1280, height = 900, fragment = '') {
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  const url = 'file://' + path.resolve(file);
  const opened = fragment ? url + '#' + fragment : url;
  page.problems = [];
  page.on('request', (r) => {
    if (r.url() !== url && r.url() !== opened && !r.url().startsWith('data:'))
      page.problems.push('request for ' + r.url());
  });
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push('console: ' + m.text());
  });
  page.on('pageerror', (e) => page.problems.push('page error: ' + e.message));
  await page.goto(opened, { waitUntil: 'load', timeout: 120000 });
  return page;
}

// Whether the element of id `id` is the page's target and in view: wholly
// inside the window and the topmost element at its centre (not under a
// bar that stays at the top). Waits a little for the browser's scroll.
async function targetInView(page, id) {
  try {
    await page.waitForFunction((id) => {
      const e = document.getElementById(id);
      if (!e || document.querySelector(':target') !== e) return false;
      const r = e.getBoundingClientRect();
      const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth && e.contains(top);
    }, { timeout: 5000 }, id);
    return true;
  } catch (e) {
    return false;
  }
}

// Whether a colour, as getComputedStyle gives it ("rgb(r, g, b)"), is
// dark: its luma (ITU-R BT.601) below a quarter of white.
function isDark(colour) {
  const [r, g, b, a = 1] = colour.match(/\d+(\.\d+)?/g).map(Number);
  return a > 0 && 0.299 * r + 0.587 * g + 0.114 * b < 64;
}

// Emulates the system's dark scheme, or the light one.
async function colourScheme(page, scheme) {
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
}

// An 8-bit RGB or RGBA PNG, not interlaced, as Chromium's screenshots are:
// { width, height, channels, data } with `channels` bytes a pixel.
function decodePng(buffer) {
  if (buffer.toString('latin1', 1, 4) !== 'PNG') throw new Error('not a PNG');
  let at = 8, width = 0, height = 0, depth = 0, type = 0, interlace = 0;
  const idat = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const kind = buffer.toString('latin1', at + 4, at + 8);
    const data = buffer.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      type = data[9];
      interlace = data[12];
    } else if (kind === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[type];
  if (depth !== 8 || !channels || interlace)
    throw new Error(`screenshot PNG of depth ${depth}, colour type ${type}, interlace ${interlace}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let v;
      switch (filter) {
        case 0: v = line[x]; break;
        case 1: v = line[x] + a; break;
        case 2: v = line[x] + b; break;
        case 3: v = line[x] + ((a + b) >> 1); break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          v = line[x] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
          break;
        }
        default: throw new Error('PNG filter ' + filter);
      }
      out[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, channels, data: out };
}

function pixelAt(image, x, y) {
  const i = (y * image.width + x) * image.channels;
  return [image.data[i], image.data[i + 1], image.data[i + 2]];
}

// A tile text file as the format has it, independently of the tools:
// { colours: {key: [r, g, b]}, tiles: [{ number, name, pixels }] }, with
// `pixels` the 256 colours, rows top first. Only well-formed files.
function readTileText(file) {
  const text = fs.readFileSync(file, 'latin1');
  const colours = {};
  const colourLine = /^([A-Za-z0-9])\s*=\s*\((\d+),\s*(\d+),\s*(\d+)\)/gm;
  let m;
  const firstTile = text.search(/^#/m);
  const head = firstTile < 0 ? text : text.slice(0, firstTile);
  while ((m = colourLine.exec(head))) colours[m[1]] = [+m[2], +m[3], +m[4]];
  const tiles = [];
  const tile = /#\s*tile\s+(-?\d+)\s*(?:\(([^)\n]*)\))?\s*\{([^}]*)\}/g;
  while ((m = tile.exec(text))) {
    const keys = m[3].replace(/\s/g, '');
    if (keys.length !== 256) throw new Error(`${file}: tile ${m[1]} has ${keys.length} keys`);
    tiles.push({ number: +m[1], name: m[2] || '', pixels: [...keys].map((k) => colours[k]) });
  }
  return { colours, tiles };
}

// A fresh directory, removed at the end of the run.
const scratchDirs = [];
function scratchDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tiles-browser-'));
  scratchDirs.push(dir);
  return dir;
}
function removeScratch() {
  for (const dir of scratchDirs) fs.rmSync(dir, { recursive: true, force: true });
}

// Runs a program; its standard error is shown only when it fails.
function run(program, args, options = {}) {
  try {
    return execFileSync(program, args, { encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'], ...options });
  } catch (e) {
    throw new Error(`${program} ${args.join(' ')} failed: ${e.stderr || e.message}`);
  }
}

// The checks of one case: each failure is kept, with the section it was in,
// so that one run shows every one.
class Checks {
  constructor() {
    this.failures = [];
    this.passed = 0;
    this.where = '';
  }
  section(name) {
    this.where = name;
    console.log('- ' + name);
  }
  ok(condition, message) {
    if (condition) this.passed++;
    else this.failures.push(`${this.where}: ${message}`);
    return condition;
  }
  equal(actual, expected, message) {
    const a = JSON.stringify(actual), e = JSON.stringify(expected);
    return this.ok(a === e, `${message}: got ${a.slice(0, 300)}, expected ${e.slice(0, 300)}`);
  }
}

// Options of the form --name value.
function options(argv) {
  const o = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) throw new Error('bad arguments: ' + argv.join(' '));
    o[argv[i].slice(2)] = argv[i + 1];
  }
  return o;
}

module.exports = {
  SKIP, Skip, launch, withBrowser, openPage, targetInView, isDark, colourScheme, decodePng, pixelAt, readTileText,
  scratchDir, removeScratch, run, Checks, options,
};
