// From the emulator's finger on to the frame shown in zocap live's page, in
// headless Chromium: the scenario puts each finger on at a known time after
// the scanner library's first use, the page notes when each frame's image
// has been decoded and is on screen, and the difference is the latency.
// The library's first use is taken as the moment the tool says "waiting for
// a scanner", which it prints just after it; so each figure is low by the
// time that line takes to arrive (well under a millisecond on a pipe).
// Usage: node page-latency.js ZOCAP PLUGIN SCANNER_LIB CHROMIUM WORK_DIR
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const CDP = require(path.join(__dirname, '../../tests/live/browser/node_modules/chrome-remote-interface'));

const [zocap, plugin, scannerLib, chromium, workDir] = process.argv.slice(2);
const scenario = path.join(__dirname, 'latency.scenario');
const passMs = 250;
const goalMs = passMs + 100;

// The times the scenario puts a finger on, after the library's first use.
const fingerOnTimes = fs.readFileSync(scenario, 'utf8').split('\n')
  .map((line) => /^at (\d+) finger on/.exec(line)).filter(Boolean).map((match) => Number(match[1]));

function startChromium(profile) {
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--remote-debugging-port=0',
    'about:blank'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = childProcess.spawn(chromium, flags);
  return new Promise((resolve, reject) => {
    let log = '';
    browser.stderr.on('data', (data) => {
      log += data;
      const match = /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//.exec(log);
      if (match) resolve({ browser, port: Number(match[1]) });
    });
    browser.on('exit', (code) => reject(new Error('Chromium ended (' + code + '):\n' + log)));
  });
}

// Runs in the page: the wall-clock time each frame's image is decoded.
const recordShownFrames = `(() => {
  window.shownFrames = [];
  const image = document.getElementById('frame-image');
  new MutationObserver(() => {
    const number = Number(image.dataset.number);
    image.decode().then(() => {
      requestAnimationFrame(() => window.shownFrames.push({ number, at: Date.now() }));
    }, () => {});
  }).observe(image, { attributes: true, attributeFilter: ['src'] });
})()`;

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

async function main() {
  fs.rmSync(workDir, { recursive: true, force: true });
  fs.mkdirSync(workDir, { recursive: true });
  const { browser, port } = await startChromium(path.join(workDir, 'profile'));
  const tool = childProcess.spawn(zocap, ['live', '--touches', String(fingerOnTimes.length), '--timeout', '120',
    '--out', path.join(workDir, 'captures'), '--plugin', plugin, '--scanner-lib', scannerLib],
    { env: { ...process.env, ZOCAP_EMULATOR_SCENARIO: scenario } });
  let output = '';
  let libraryStart = null;
  const address = await new Promise((resolve, reject) => {
    tool.stdout.on('data', (data) => {
      output += data;
      if (libraryStart === null && output.includes('waiting for a scanner')) libraryStart = Date.now();
      const match = /live page: (\S+)/.exec(output);
      if (match) resolve(match[1]);
    });
    tool.on('exit', (code) => reject(new Error('zocap ended (' + code + '):\n' + output)));
  });
  const target = await CDP.New({ port });
  const client = await CDP({ port, target });
  await client.Page.enable();
  await client.Page.navigate({ url: address });
  await client.Page.loadEventFired();
  await client.Runtime.evaluate({ expression: recordShownFrames });
  await new Promise((resolve) => tool.on('exit', resolve));
  const shown = (await client.Runtime.evaluate({ expression: 'window.shownFrames', returnByValue: true })).result.value;
  await client.close();
  browser.kill();
  if (libraryStart === null) throw new Error('the tool never said it was waiting for a scanner');
  const latencies = shown.map((frame) => frame.at - (libraryStart + fingerOnTimes[frame.number - 1]));
  const sorted = [...latencies].sort((a, b) => a - b);
  console.log('frames shown: ' + shown.length + ' of ' + fingerOnTimes.length + ' touches');
  console.log('finger on to frame shown, ms: min ' + sorted[0] + ', median ' + quantile(sorted, 0.5) + ', p95 ' +
    quantile(sorted, 0.95) + ', max ' + sorted[sorted.length - 1] + ' (goal: at most ' + goalMs + ')');
  const late = latencies.filter((ms) => ms > goalMs).length;
  console.log(late === 0 && shown.length === fingerOnTimes.length ? 'goal met' : late + ' frames late or missing');
  process.exit(late === 0 && shown.length === fingerOnTimes.length ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(2);
});
