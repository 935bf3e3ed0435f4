#include "tools/live/LivePage.h"

// Each text stays below 16 KB, the longest literal every compiler takes.

const std::string& livePageHtml() {
    static const std::string html = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>zocap live</title>
<link rel="stylesheet" href="page.css">
<link rel="icon" href="data:,">
</head>
<body>
<header>
  <h1>Fingerprint scanner</h1>
  <p id="scanner" class="scanner none">no scanner</p>
  <p id="connection" class="connection">connecting&hellip;</p>
</header>
<main>
  <section class="ask" aria-live="polite">
    <p id="instruction" class="instruction"></p>
    <p id="enrolment" class="enrolment" hidden></p>
  </section>
  <section class="live">
    <h2>Live image</h2>
    <div id="frame" class="frame empty">
      <img id="frame-image" alt="the print on the scanner now" hidden>
      <p id="frame-none" class="frame-none">no finger on the scanner</p>
    </div>
    <p id="frame-quality" class="quality"></p>
    <p id="prompt" class="prompt"></p>
  </section>
  <section class="taken">
    <h2>Prints taken</h2>
    <p id="prints-none">none yet</p>
    <ol id="prints" class="prints"></ol>
  </section>
</main>
<footer><p id="ended" class="ended"></p></footer>
<noscript><p>This page needs JavaScript to show the scanner live.</p></noscript>
<script src="page.js"></script>
</body>
</html>
)html";
    return html;
}

const std::string& livePageScript() {
    static const std::string script = R"js('use strict';
(function () {
  var byId = function (id) { return document.getElementById(id); };
  var fingerOn = false;

  function clear(element) {
    while (element.firstChild) element.removeChild(element.firstChild);
  }

  function showScanner(e) {
    var line = byId('scanner');
    line.className = 'scanner ' + (e.plugged ? 'plugged' : 'none');
    line.textContent = e.plugged
      ? 'scanner ' + (e.model || 'of unknown model') + ', serial ' + (e.serial || 'unknown') + ' (' + e.sensor + ')'
      : 'no scanner';
  }

  function showFinger(on) {
    fingerOn = on;
    var frame = byId('frame');
    frame.classList.toggle('lifted', !on);
    byId('frame-none').hidden = on && !byId('frame-image').hidden;
    if (!on) byId('frame-none').textContent = 'no finger on the scanner';
  }

  function showFrame(e) {
    var image = byId('frame-image');
    var frame = byId('frame');
    frame.classList.remove('empty');
    frame.classList.remove('lifted');
    frame.classList.toggle('fake', e.fake);
    image.dataset.number = String(e.number);
    if (e.image) {
      image.src = e.image;
      image.hidden = false;
    } else {
      image.hidden = true;
    }
    byId('frame-none').hidden = !e.fake;
    if (e.fake) byId('frame-none').textContent = 'fake finger';
    byId('frame-quality').textContent = e.fake ? 'fake finger' : 'quality ' + e.quality;
    byId('frame-quality').className = 'quality ' + qualityClass(e.quality, e.fake);
    byId('prompt').textContent = e.prompt;
  }

  function qualityClass(quality, fake) {
    if (fake) return 'bad';
    return quality >= 60 ? 'good' : quality >= 40 ? 'fair' : 'bad';
  }

  function addPrint(e) {
    var item = document.createElement('li');
    item.className = 'print ' + qualityClass(e.quality, e.marks.indexOf('fake finger') >= 0);
    item.dataset.number = String(e.number);
    if (e.image) {
      var image = document.createElement('img');
      image.src = e.image;
      image.alt = 'print ' + e.number;
      item.appendChild(image);
    }
    var title = document.createElement('p');
    title.className = 'print-title';
    title.textContent = 'image ' + e.number + ', quality ' + e.quality;
    item.appendChild(title);
    var marks = document.createElement('p');
    marks.className = 'marks';
    e.marks.forEach(function (mark) {
      var badge = document.createElement('span');
      badge.className = 'mark';
      badge.textContent = mark;
      marks.appendChild(badge);
    });
    item.appendChild(marks);
    if (e.prompt) {
      var prompt = document.createElement('p');
      prompt.className = 'print-prompt';
      prompt.textContent = e.prompt;
      item.appendChild(prompt);
    }
    if (e.files.length) item.title = e.files.join('\n');
    byId('prints').appendChild(item);
    byId('prints-none').hidden = true;
  }

  function showEnrolment(e) {
    var line = byId('enrolment');
    line.hidden = false;
    line.className = 'enrolment' + (e.done ? ' done' : '');
    line.textContent = e.done
      ? 'enrolment done: ' + e.fingerCount + (e.fingerCount === 1 ? ' finger' : ' fingers')
      : e.finger + ': ' + e.taken + ' of ' + e.wanted + ' prints (finger ' + e.fingerNumber + ' of ' +
        e.fingerCount + ')';
  }

  function reset() {
    clear(byId('prints'));
    byId('prints-none').hidden = false;
    byId('frame').className = 'frame empty';
    byId('frame-image').hidden = true;
    byId('frame-none').hidden = false;
    byId('frame-none').textContent = 'no finger on the scanner';
    byId('frame-quality').textContent = '';
    byId('prompt').textContent = '';
    byId('instruction').textContent = '';
    byId('enrolment').hidden = true;
    byId('ended').textContent = '';
    showScanner({ plugged: false });
  }

  var handlers = {
    reset: reset,
    scanner: showScanner,
    finger: function (e) { showFinger(e.on); },
    frame: showFrame,
    print: addPrint,
    instruction: function (e) { byId('instruction').textContent = e.text; },
    enrolment: showEnrolment,
    ended: function (e) {
      byId('ended').textContent = e.text;
      byId('instruction').textContent = '';
      document.body.classList.add('over');
    }
  };

  var source = new EventSource('events');
  source.onopen = function () {
    byId('connection').textContent = '';
  };
  source.onerror = function () {
    byId('connection').textContent = document.body.classList.contains('over')
      ? 'the session is over'
      : 'connection to zocap lost; trying again';
  };
  source.onmessage = function (message) {
    var event;
    try {
      event = JSON.parse(message.data);
    } catch (error) {
      return;
    }
    var handler = handlers[event.type];
    if (handler) handler(event);
    if (event.type === 'ended') source.close();
  };
})();
)js";
    return script;
}

const std::string& livePageStyle() {
    static const std::string style = R"css(:root {
  color-scheme: light dark;
  font-family: system-ui, sans-serif;
  --good: #1b7f3b;
  --fair: #a86b00;
  --bad: #b3261e;
}
body { margin: 0 auto; max-width: 72rem; padding: 1rem; }
header { display: flex; flex-wrap: wrap; align-items: baseline; gap: 0 1.5rem; }
h1 { font-size: 1.4rem; margin: 0.5rem 0; }
h2 { font-size: 1.1rem; margin: 0.5rem 0; }
.scanner { font-weight: 600; }
.scanner.none { color: var(--bad); }
.scanner.plugged { color: var(--good); }
.connection { color: var(--fair); }
main { display: grid; grid-template-columns: minmax(12rem, 22rem) 1fr; gap: 1rem 2rem; }
.ask { grid-column: 1 / -1; }
.instruction { font-size: 1.8rem; font-weight: 700; margin: 0.3rem 0; min-height: 2.2rem; }
.enrolment { font-size: 1.2rem; }
.enrolment.done { color: var(--good); font-weight: 700; }
.frame { position: relative; border: 2px solid #888; background: #fff; aspect-ratio: 2 / 3;
  display: flex; align-items: center; justify-content: center; }
.frame img { width: 100%; height: 100%; object-fit: contain; }
.frame.lifted img { opacity: 0.35; }
.frame.lifted ~ .quality, .frame.lifted ~ .prompt { opacity: 0.5; }
.frame.fake { border-color: var(--bad); background: #000; }
.frame-none { position: absolute; margin: 0; padding: 0.3rem 0.6rem; background: rgba(255,255,255,0.85); color: #333; }
.frame.fake .frame-none { color: var(--bad); font-weight: 700; }
.quality { font-size: 2.2rem; font-weight: 800; margin: 0.4rem 0 0; }
.good { color: var(--good); }
.fair { color: var(--fair); }
.bad { color: var(--bad); }
.prompt { font-size: 1.3rem; margin: 0.2rem 0; }
.prints { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.8rem; }
.print { width: 10.5rem; border: 2px solid currentColor; padding: 0.3rem; }
.print img { width: 100%; display: block; background: #fff; }
.print p { margin: 0.2rem 0; color: CanvasText; }
.mark { display: inline-block; margin: 0.1rem 0.2rem 0 0; padding: 0 0.3rem; border-radius: 0.3rem;
  background: #eee; color: #222; font-size: 0.85rem; }
.ended { font-size: 1.3rem; font-weight: 700; }
@media (max-width: 40rem) { main { grid-template-columns: 1fr; } }
)css";
    return style;
}
