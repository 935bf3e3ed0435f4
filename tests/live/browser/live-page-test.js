// zocap live in a real browser: Chromium, headless, driven through the
// DevTools protocol. The page must load from the tool on the emulator,
// show "no scanner", then the scanner, then each frame as it comes, then
// the prints in order with their prompts, and an enrolment to its end;
// strangers (no token, another Host, another address) must be refused.
// Usage: node live-page-test.js ZOCAP PLUGIN SCANNER_LIB CHROMIUM SCENARIO_DIR WORK_DIR
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');
const CDP = require('chrome-remote-interface');

const [zocap, plugin, scannerLib, chromium, scenarioDir, workDir] = process.argv.slice(2);

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Starts zocap with the arguments on a scenario; resolves with the child and
// the page's address once the tool prints it.
function startTool(args, scenario, out) {
  return new Promise((resolve, reject) => {
    const child = childProcess.spawn(zocap, [...args, '--out', out, '--plugin', plugin, '--scanner-lib', scannerLib],
      { env: { ...process.env, ZOCAP_EMULATOR_SCENARIO: path.join(scenarioDir, scenario) } });
    child.output = '';
    let found = false;
    child.stdout.on('data', (data) => {
      child.output += data;
      const match = /live page: (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/)/.exec(child.output);
      if (match && !found) {
        found = true;
        resolve({ child, address: match[1] });
      }
    });
    child.stderr.on('data', (data) => { child.output += data; });
    child.on('exit', (code) => {
      child.exitCode = code;
      if (!found) reject(new Error('zocap ended (' + code + ') before serving the page:\n' + child.output));
    });
  });
}

function exited(child) {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve) => child.on('exit', resolve));
}

// Resolves with the DevTools port once Chromium listens.
function startChromium(profile) {
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--remote-debugging-port=0',
    '--window-size=1280,1600', 'about:blank'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = childProcess.spawn(chromium, flags);
  return new Promise((resolve, reject) => {
    let log = '';
    const timer = setTimeout(() => reject(new Error('Chromium did not start:\n' + log)), 30000);
    browser.stderr.on('data', (data) => {
      log += data;
      const match = /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//.exec(log);
      if (match) {
        clearTimeout(timer);
        resolve({ browser, port: Number(match[1]) });
      }
    });
    browser.on('exit', (code) => reject(new Error('Chromium ended (' + code + '):\n' + log)));
  });
}

function request(address, options) {
  const url = new URL(address);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: url.hostname, port: url.port, path: options.path, method: 'GET',
      headers: options.headers || {} }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    req.end();
  });
}

// Whether anything accepts a connection at host:port.
function accepts(host, port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host, port, timeout: 2000 });
    socket.on('connect', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
    socket.on('timeout', () => { socket.destroy(); resolve(false); });
  });
}

async function checkStrangersRefused(address) {
  const url = new URL(address);
  const token = url.pathname.split('/')[1];
  assert.strictEqual(await request(address, { path: url.pathname }), 200, 'the page itself');
  assert.strictEqual(await request(address, { path: '/' }), 404, 'no token');
  assert.strictEqual(await request(address, { path: '/' + token.replace(/^./, (c) => (c === '0' ? '1' : '0')) + '/' }),
    404, 'another token');
  assert.strictEqual(await request(address, { path: url.pathname, headers: { Host: 'attacker.example:' + url.port } }),
    403, 'another Host');
  assert.strictEqual(await request(address, { path: url.pathname + 'events',
    headers: { Host: 'rebound.example.com' } }), 403, 'another Host on the event stream');
  // 127.0.0.2 is this machine too: a server on every address would answer.
  assert.strictEqual(await accepts('127.0.0.2', Number(url.port)), false, 'served on 127.0.0.2');
  const others = Object.values(os.networkInterfaces()).flat().filter((a) => !a.internal);
  for (const other of others) {
    const host = other.family === 'IPv6' || other.family === 6 ? other.address + (other.scopeid ? '%' + other.scopeid : '') : other.address;
    assert.strictEqual(await accepts(host, Number(url.port)), false, 'served on ' + host);
  }
  console.log('strangers refused; not served on ' + (others.map((a) => a.address).join(', ') || 'any other address'));
}

// What the page shows now, read from its document.
const readPage = `(() => {
  const text = (id) => document.getElementById(id).textContent;
  const frame = document.getElementById('frame-image');
  return {
    scanner: text('scanner'),
    instruction: text('instruction'),
    frameNumber: frame.hidden ? 0 : Number(frame.dataset.number || 0),
    frameSource: frame.hidden ? '' : frame.getAttribute('src'),
    frameLoaded: !frame.hidden && frame.complete && frame.naturalWidth > 0,
    quality: text('frame-quality'),
    prompt: text('prompt'),
    enrolment: document.getElementById('enrolment').hidden ? '' : text('enrolment'),
    ended: text('ended'),
    prints: Array.from(document.querySelectorAll('#prints li')).map((li) => ({
      number: Number(li.dataset.number),
      title: li.querySelector('.print-title').textContent,
      marks: Array.from(li.querySelectorAll('.mark')).map((m) => m.textContent),
      prompt: (li.querySelector('.print-prompt') || { textContent: '' }).textContent,
      loaded: !!li.querySelector('img') && li.querySelector('img').naturalWidth > 0,
    })),
  };
})()`;

// A checksum of the live frame's pixels, drawn into a canvas.
const framePixels = `(() => {
  const image = document.getElementById('frame-image');
  if (image.hidden || !image.naturalWidth) return -1;
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  context.drawImage(image, 0, 0);
  const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
  let sum = 0;
  for (let i = 0; i < data.length; i += 4) sum = (sum * 31 + data[i]) % 1000000007;
  return sum;
})()`;

// Opens the page and records what it shows every 40 ms until the session
// ends and the page says so.
async function watchPage(port, address, child) {
  const target = await CDP.New({ port });
  const client = await CDP({ port, target });
  const requested = [];
  try {
    const { Network, Page, Runtime } = client;
    // Images come inside the events as data: URIs, which are no requests.
    Network.requestWillBeSent((params) => {
      if (!params.request.url.startsWith('data:')) requested.push(params.request.url);
    });
    await Network.enable();
    await Page.enable();
    await Page.navigate({ url: address });
    const views = [];
    let lastPixels = null;
    const deadline = Date.now() + 90000;
    for (;;) {
      const view = (await Runtime.evaluate({ expression: readPage, returnByValue: true })).result.value;
      if (view) {
        if (view.frameLoaded) {
          view.pixels = (await Runtime.evaluate({ expression: framePixels, returnByValue: true })).result.value;
          lastPixels = view.pixels;
        }
        views.push(view);
        if (view.ended) break;
      }
      if (Date.now() > deadline) throw new Error('the page never showed the end; last view ' + JSON.stringify(view));
      await sleep(40);
    }
    assert.strictEqual(await exited(child), 0, 'zocap exit status:\n' + child.output);
    for (const url of requested) assert.ok(url.startsWith(address), 'the page loaded ' + url + ' from elsewhere');
    return { views, requested, lastPixels };
  } finally {
    await client.close();
    await CDP.Close({ port, id: target.id });
  }
}

function firstIndex(views, predicate, what) {
  const index = views.findIndex(predicate);
  assert.ok(index >= 0, 'the page never showed ' + what);
  return index;
}

async function liveCapture(port) {
  const { child, address } = await startTool(['live', '--touches', '4', '--timeout', '60'], 'live.scenario',
    path.join(workDir, 'live'));
  await checkStrangersRefused(address);
  const { views, requested } = await watchPage(port, address, child);
  const noScanner = firstIndex(views, (v) => v.scanner === 'no scanner', '"no scanner"');
  const scanner = firstIndex(views, (v) => /FS88, serial LIVE0001/.test(v.scanner), 'the scanner');
  assert.ok(noScanner < scanner, '"no scanner" came after the scanner');
  const framed = views.filter((v) => v.frameLoaded);
  assert.ok(framed.length > 0, 'no live frame was shown');
  assert.ok(firstIndex(views, (v) => v.frameLoaded, 'a frame') > scanner, 'a frame before the scanner');
  // Every image as it comes: the frame number rises through each image the
  // tool delivered (the fake finger's at every pass), and the pixels change.
  const numbers = [...new Set(framed.map((v) => v.frameNumber))];
  assert.deepStrictEqual(numbers, [...numbers].sort((a, b) => a - b), 'frames out of order');
  assert.ok(numbers.length >= 3, 'the live frame changed ' + numbers.length + ' times: ' + numbers);
  const pixelSums = new Set(framed.map((v) => v.pixels));
  assert.ok(pixelSums.size >= 3, 'the live frame\'s pixels changed ' + pixelSums.size + ' times');
  const fake = firstIndex(views, (v) => v.quality === 'fake finger' && v.prompt === 'use a real finger', 'the fake finger');
  assert.ok(views.slice(0, fake).some((v) => /^quality [0-3]?\d$/.test(v.quality) && v.prompt === 'dry your finger'),
    'the wet print\'s prompt');
  // The fake finger lies there for a second: a new image at each pass.
  const fakeFrames = new Set(framed.filter((v) => v.quality === 'fake finger').map((v) => v.frameNumber));
  assert.ok(fakeFrames.size >= 2, 'the fake finger\'s frame changed ' + fakeFrames.size + ' times');
  const last = views[views.length - 1];
  assert.deepStrictEqual(last.prints.map((p) => p.number), [1, 2, 3, numbers[numbers.length - 1]]);
  assert.ok(last.prints.every((p) => p.loaded), 'a print\'s thumbnail did not load');
  assert.deepStrictEqual(last.prints.map((p) => p.marks), [[], ['poor'], ['fake finger'], []]);
  assert.match(last.prints[0].title, /^image 1, quality [5-9]\d$/);
  assert.strictEqual(last.prints[1].prompt, 'dry your finger');
  assert.strictEqual(last.prints[2].prompt, 'use a real finger');
  assert.match(last.ended, /^captured 4 touches/);
  console.log('live: ' + views.length + ' views, frames ' + numbers.join(' ') + ', ' + requested.length +
    ' requests, all to the tool');
}

async function liveEnrolment(port) {
  const out = path.join(workDir, 'enrol');
  const { child, address } = await startTool(['live', '--enroll', '--fingers', 'right-index,left-thumb', '--prints', '2',
    '--min-quality', '40', '--timeout', '60'], 'enrol.scenario', out);
  const { views } = await watchPage(port, address, child);
  const steps = ['right index: 0 of 2 prints (finger 1 of 2)', 'right index: 1 of 2 prints (finger 1 of 2)',
    'left thumb: 0 of 2 prints (finger 2 of 2)', 'left thumb: 1 of 2 prints (finger 2 of 2)',
    'enrolment done: 2 fingers'];
  let at = 0;
  for (const step of steps) at = at + firstIndex(views.slice(at), (v) => v.enrolment === step, step);
  const asked = (pattern) => firstIndex(views, (v) => pattern.test(v.instruction), pattern.toString());
  assert.ok(asked(/^place your right index on the scanner \(print 1 of 2\)$/) <
    asked(/^place your left thumb on the scanner \(print 1 of 2\)$/));
  asked(/^not taken: quality \d+ is below 40; dry your finger; lift your finger and try again$/);
  asked(/^not taken: a fake finger; use a real finger$/);
  const last = views[views.length - 1];
  assert.deepStrictEqual(last.prints.map((p) => p.marks.filter((m) => m !== 'poor')),
    [['right index 1 of 2'], ['turned away'], ['right index 2 of 2'], ['fake finger', 'turned away'],
      ['left thumb 1 of 2'], ['left thumb 2 of 2']]);
  assert.match(last.ended, /^enrolment done: 2 fingers, 4 prints, all in one transaction saved as .*\.an2$/);
  const transactions = fs.readdirSync(out).filter((name) => name.endsWith('.an2'));
  assert.strictEqual(transactions.length, 1, 'transactions written: ' + transactions);
  console.log('enrolment: ' + views.length + ' views, ended "' + last.ended + '"');
}

async function main() {
  fs.rmSync(workDir, { recursive: true, force: true });
  fs.mkdirSync(workDir, { recursive: true });
  const { browser, port } = await startChromium(path.join(workDir, 'profile'));
  try {
    await liveCapture(port);
    await liveEnrolment(port);
  } finally {
    browser.kill();
  }
  console.log('live page test passed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
