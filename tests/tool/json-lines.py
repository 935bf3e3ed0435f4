#!/usr/bin/env python3
"""zocap --json as a script reads it: every line of standard output parses
as one JSON object with its type and an ISO 8601 time, the fields each type
documents are there with the right kinds of value, the last line is the
exit status, and without --json the text is not JSON at all.

Usage: json-lines.py TOOL PLUGIN EMULATOR SCENARIO WORK_DIR
"""
import datetime
import json
import os
import re
import subprocess
import sys

tool, plugin, emulator, scenario, work = sys.argv[1:6]
os.makedirs(work, exist_ok=True)
failures = []
ISO = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$")
ANSWER = {"value": (str, type(None))}

# Documented fields of each type and the kinds of their values.
FIELDS = {
    "scanner library": {"path": str},
    "versions": {"tool": str, "plugin": (str, type(None))},
    "sensor": {"vendorId": int, "productId": int, "flag": int},
    "waiting": {},
    "no scanner": {"reason": str},
    "notice": {"text": str},
    "event": {"seconds": (int, float), "sensor": (str, type(None)), "code": int, "name": str},
    "prompt": {"seconds": (int, float), "sensor": str, "text": str},
    "ready": {"seconds": (int, float), "sensor": str},
    "parameters": {"sensor": str, "parameters": str},
    "information": {"sensor": str, "idPrefix": dict, "sensorId": dict, "serialNumber": dict, "version": dict,
                    "captureInfo": dict},
    "image": {"seconds": (int, float), "sensor": str, "number": int, "width": int, "height": int,
              "xResolution": int, "yResolution": int, "fake": bool, "captureInfo": dict,
              "quality": (int, type(None)), "saved": bool, "files": list},
    "too poor": {"sensor": str, "image": int, "quality": int, "minQuality": int, "shortfall": str},
    "print prompt": {"sensor": str, "image": int, "text": str},
    "fake finger": {"sensor": str, "image": int, "text": str},
    "enrolment": {"sensor": str, "image": int, "verdict": str, "finger": int, "fingerName": str, "text": str},
    "enrolment done": {"fingers": int, "prints": int, "transaction": str, "images": int, "folder": str},
    "live page": {"address": str},
    "summary": {"touches": int, "images": int, "folder": str, "turnedAway": dict},
    "stopped": {"images": int, "folder": str},
    "timed out": {"seconds": (int, float)},
    "interrupted": {},
    "finalized": {},
    "error": {"message": str},
    "file": {"role": str, "path": str, "found": bool, "description": str},
    "searched": {"folder": str, "found": bool},
    "loader": {"loaded": bool},
    "exports": {"role": str, "of": int, "missing": list},
    "problem": {"what": str, "remedy": str},
    "verdict": {"ready": bool, "problems": int},
    "log": {"path": str, "lines": int, "unreadable": int, "sessions": int},
    "session": {"process": int, "number": int, "firstLine": int, "lastLine": int, "calls": int, "captures": int,
                "frameReads": int, "touches": int, "fakeFingers": int, "scanners": list, "failures": list},
    "exit": {"status": int},
}


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(name, arguments, scenario_file=None):
    environment = dict(os.environ)
    environment.pop("ZOCAP_EMULATOR_SCENARIO", None)
    if scenario_file:
        environment["ZOCAP_EMULATOR_SCENARIO"] = scenario_file
    done = subprocess.run([tool] + arguments, capture_output=True, env=environment, timeout=120)
    objects = []
    for number, line in enumerate(done.stdout.decode("utf-8").splitlines(), 1):
        where = "%s, line %d" % (name, number)
        try:
            item = json.loads(line)
        except ValueError as error:
            check(False, "%s is not JSON (%s): %r" % (where, error, line))
            continue
        if not check(isinstance(item, dict), "%s is not an object: %r" % (where, line)):
            continue
        kind = item.get("type")
        check(list(item)[:2] == ["type", "time"], "%s does not begin with type and time: %r" % (where, line))
        check(isinstance(item.get("time"), str) and ISO.match(item["time"]), "%s: time %r" % (where, item.get("time")))
        if check(kind in FIELDS, "%s: undocumented type %r" % (where, kind)):
            for field, kinds in FIELDS[kind].items():
                check(field in item and isinstance(item[field], kinds) and not
                      (kinds in (int, (int, float)) and isinstance(item[field], bool)),
                      "%s: %s field %r is %r" % (where, kind, field, item.get(field)))
        objects.append(item)
    check(objects and objects[-1]["type"] == "exit" and objects[-1]["status"] == done.returncode,
          "%s: the last object is not the exit status %d: %r" % (name, done.returncode, objects[-1:]))
    return done, objects


def types(objects):
    return [item["type"] for item in objects]


libraries = ["--plugin", plugin, "--scanner-lib", emulator]

# Three touches: a print, a fake finger and a print, each told as it happened.
done, objects = run("capture", ["capture", "--json", "--touches", "3", "--timeout", "60",
                                "--out", os.path.join(work, "capture")] + libraries, scenario)
images = [item for item in objects if item["type"] == "image"]
# A fake finger gives an image at every pass while it lies there.
touches = [image["fake"] for number, image in enumerate(images) if number == 0 or image["fake"] != images[number - 1]["fake"]]
check(touches == [False, True, False], "capture: the touches' fake flags: %r" % images)
check([image["number"] for image in images] == list(range(1, len(images) + 1)), "capture: image numbers %r" % images)
for image in images:
    check(image["saved"] and all(os.path.isfile(path) for path in image["files"]), "capture: files of %r" % image)
    check(image["quality"] is None or 0 <= image["quality"] <= 100, "capture: quality %r" % image["quality"])
plugged = [item for item in objects if item["type"] == "event" and item["code"] == 21]
check(plugged and plugged[0]["serial"] == {"value": "12345678ABC"}, "capture: the plugged event %r" % plugged)
check(types(objects)[-3:] == ["summary", "finalized", "exit"], "capture ends with %r" % types(objects)[-3:])
check(objects[-3].get("touches") == 3, "capture: summary %r" % objects[-3])
seconds = [item["seconds"] for item in objects if "seconds" in item]
check(seconds == sorted(seconds), "capture: the tool's seconds go back: %r" % seconds)
now = datetime.datetime.now(datetime.timezone.utc)
first = datetime.datetime.strptime(objects[0]["time"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
check(abs((now - first).total_seconds()) < 300, "capture: the first time %s is not now (%s)" % (objects[0]["time"], now))

# Asked for a quality, the fake finger is turned away: told as such, and
# counted apart from the touches.
done, objects = run("capture-min-quality", ["capture", "--json", "--touches", "2", "--min-quality", "1", "--timeout",
                                            "60", "--out", os.path.join(work, "capture-min-quality")] + libraries,
                    scenario)
fakes = [item for item in objects if item["type"] == "fake finger"]
check(fakes and all(item["text"] == "fake finger: not counted; touch again with a real finger" for item in fakes),
      "capture-min-quality: the fake finger %r" % fakes)
check(types(objects)[-3:] == ["summary", "finalized", "exit"], "capture-min-quality ends with %r" % types(objects)[-3:])
check(objects[-3].get("touches") == 2 and objects[-3].get("turnedAway") == {"tooPoor": 0, "fakeFinger": 1},
      "capture-min-quality: summary %r" % objects[-3])

# An enrolment: each touch judged, in order, then the transaction.
enrol_scenario = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "live", "enrol.scenario")
done, objects = run("enroll", ["enroll", "--json", "--fingers", "right-index,left-thumb", "--prints", "2",
                               "--min-quality", "40", "--timeout", "60", "--out", os.path.join(work, "enroll")]
                    + libraries, enrol_scenario)
verdicts = [(item["verdict"], item["fingerName"]) for item in objects if item["type"] == "enrolment"]
check(verdicts == [("taken", "right index"), ("too poor", "right index"), ("taken", "right index"),
                   ("fake finger", "left thumb"), ("taken", "left thumb"), ("taken", "left thumb")],
      "enroll: the verdicts %r" % verdicts)
check(types(objects)[-3:] == ["enrolment done", "finalized", "exit"], "enroll ends with %r" % types(objects)[-3:])
check(os.path.isfile(objects[-3].get("transaction", "")), "enroll: the transaction %r" % objects[-3])

# A live session: the page's address before the session, then as capture.
done, objects = run("live", ["live", "--json", "--touches", "1", "--timeout", "60", "--out", os.path.join(work, "live")]
                    + libraries, scenario)
pages = [item for item in objects if item["type"] == "live page"]
check(len(pages) == 1 and re.match(r"^http://127\.0\.0\.1:\d+/[0-9a-f]{32}/$", pages[0]["address"]) is not None,
      "live: the page %r" % pages)
check(types(objects).index("live page") < types(objects).index("waiting"), "live: %r" % types(objects))
check(types(objects)[-3:] == ["summary", "finalized", "exit"], "live ends with %r" % types(objects)[-3:])

# --port: the page on the port asked for; a port taken is an error, at once.
import socket
with socket.socket() as taken:
    taken.bind(("127.0.0.1", 0))
    taken.listen(1)
    port = taken.getsockname()[1]
    done, objects = run("live-port-taken", ["live", "--json", "--port", str(port), "--out", os.path.join(work, "live")]
                        + libraries, scenario)
    check(done.returncode == 1 and types(objects)[-2:] == ["error", "exit"] and
          "127.0.0.1:%d" % port in objects[-2].get("message", ""), "live on a taken port: %r" % objects[-2:])
done, objects = run("live-port", ["live", "--json", "--port", str(port), "--touches", "1", "--timeout", "60",
                                  "--out", os.path.join(work, "live")] + libraries, scenario)
pages = [item for item in objects if item["type"] == "live page"]
check(done.returncode == 0 and pages and pages[0]["address"].startswith("http://127.0.0.1:%d/" % port),
      "live --port %d: %r" % (port, pages))

# Text as before without --json: not one line is an object.
done, _ = subprocess.run([tool, "sensors"] + libraries, capture_output=True), None
text = done.stdout.decode("utf-8")
check("sensors served:" in text and not any(line.startswith("{") for line in text.splitlines()),
      "sensors without --json printed: %r" % text)

done, objects = run("sensors", ["sensors", "--json"] + libraries)
check(types(objects)[:2] == ["scanner library", "versions"] and "sensor" in types(objects), "sensors: %r" % types(objects))

done, objects = run("version", ["--version", "--json", "--plugin", os.path.join(work, "no-such-plugin.so")])
versions = [item for item in objects if item["type"] == "versions"]
check(done.returncode == 0 and len(versions) == 1 and versions[0]["plugin"] is None and versions[0]["tool"]
      and "no-such-plugin" in versions[0].get("pluginError", ""), "--version without a plug-in: %r" % objects)

done, objects = run("wait", ["wait", "--json", "--timeout", "60"] + libraries, scenario)
check("ready" in types(objects) and done.returncode == 0, "wait: %r" % types(objects))

# A serial number that is not UTF-8 reaches the script as U+FFFD, the line still JSON.
broken = os.path.join(work, "broken-serial.scenario")
with open(broken, "w") as out:
    out.write("at 0 attach compatibility=5 serial-hex=41c328ff42 width=256 height=360\n")
done, objects = run("info", ["info", "--json", "--timeout", "60"] + libraries, broken)
information = [item for item in objects if item["type"] == "information"]
check(information and information[0]["serialNumber"]["value"] == "A\ufffd(\ufffdB", "info: %r" % information)

done, objects = run("wait-timeout", ["wait", "--json", "--timeout", "1"] + libraries)
check(done.returncode == 3 and "timed out" in types(objects), "wait without a scanner: %r" % types(objects))

# A failure is an error object too, with the message of the error stream.
done, objects = run("missing-library", ["wait", "--json", "--plugin", plugin, "--scanner-lib",
                                        os.path.join(work, "no-such-library.dll")])
errors = [item for item in objects if item["type"] == "error"]
check(done.returncode == 1 and len(errors) == 1 and errors[0]["message"] in done.stderr.decode("utf-8"),
      "a scanner library that does not load: %r, %r" % (objects, done.stderr))
done, objects = run("unwritable-folder", ["capture", "--json", "--out", os.path.join(scenario, "inside-a-file")]
                    + libraries, scenario)
check(done.returncode == 1 and types(objects)[-2:] == ["error", "exit"], "an --out that cannot be made: %r" % objects)

done, objects = run("doctor", ["doctor", "--json"] + libraries)
verdicts = [item for item in objects if item["type"] == "verdict"]
check(verdicts == [verdicts[0]] and verdicts[0]["ready"] and done.returncode == 0, "doctor: %r" % objects)
done, objects = run("doctor-missing", ["doctor", "--json", "--plugin", plugin, "--scanner-lib",
                                       os.path.join(work, "no-such-library.dll")])
problems = [item for item in objects if item["type"] == "problem"]
check(done.returncode == 1 and problems and not [v for v in objects if v["type"] == "verdict"][0]["ready"],
      "doctor of a missing library: %r" % objects)

log = os.path.join(work, "field.log")
with open(log, "w") as out:
    out.write("2026-12-25T10:00:00.000Z pid 5 thread 50 ftrScanOpenDevice() = 0x0 error 1167\n"
              "2026-12-25T10:00:00.100Z pid 5 thread 50 ftrScanOpenDevice() = 0x30 error 1167\n")
done, objects = run("trace-summary", ["trace-summary", "--json", log])
sessions = [item for item in objects if item["type"] == "session"]
check(len(sessions) == 1 and sessions[0]["time"] == "2026-12-25T10:00:00.000Z" and sessions[0]["process"] == 5,
      "trace-summary: %r" % sessions)
check(sessions and sessions[0]["failures"][0]["entryPoint"] == "ftrScanOpenDevice"
      and sessions[0]["scanners"][0]["opened"] == ["2026-12-25T10:00:00.100Z"], "trace-summary: %r" % sessions)

for failure in failures:
    print("FAIL:", failure)
print("%d checks failed" % len(failures) if failures else "every line parsed, every field as documented")
sys.exit(1 if failures else 0)
