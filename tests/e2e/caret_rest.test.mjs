// The message box's caret, watched in the display's pixels: it blinks while
// the user works, stops blinking shown once the user has left the window alone
// for GTK's blink timeout (two seconds here, from the private GTK settings), and
// blinks again on the next key, click or focus.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchApp } from "./harness.mjs";
import { writeSettings } from "./agent_sessions.mjs";

// A blink is 0.2 s on and 0.2 s off; blinking stops after two seconds without input.
const BLINK_MS = 400;
// Still for this long, the caret has stopped blinking (five phases).
const STILL_MS = 1000;
// Bounds of the waits: generous for a loaded machine, seconds when it fails.
const WAIT_MS = 10000;

let app;
let reader;
let other;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

before(async () => {
  const dir = mkdtempSync(join(tmpdir(), "kavo-pixels-"));
  const program = join(dir, "screen_pixels");
  execFileSync("cc", ["-o", program, fileURLToPath(new URL("./screen_pixels.c", import.meta.url)), "-lX11"], {
    timeout: 60000,
  });
  reader = { program, remove: () => rmSync(dir, { recursive: true, force: true }) };
  app = await launchApp({
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true });
      const gtk = join(home.env.XDG_CONFIG_HOME, "gtk-3.0");
      mkdirSync(gtk, { recursive: true });
      writeFileSync(
        join(gtk, "settings.ini"),
        `[Settings]\ngtk-cursor-blink=true\ngtk-cursor-blink-time=${BLINK_MS}\ngtk-cursor-blink-timeout=2\n`,
      );
    },
  });
  await app.browser.url("kavo://localhost/index.html");
});

after(async () => {
  if (other) other.kill();
  if (app) await app.close();
  reader?.remove();
});

function xdotool(...args) {
  return execFileSync("xdotool", args, { encoding: "utf8", timeout: 10000 });
}

// Where the caret of the (empty) message box is drawn on the screen once
// `before` is typed, and in what colour.
async function caretPlace(before = "") {
  const box = await app.browser.$("textarea[data-message-box]");
  await box.waitForExist();
  const focused = () => app.browser.execute(() => document.activeElement?.matches("textarea[data-message-box]"));
  await app.browser.waitUntil(focused, { timeoutMsg: "the message box never had the focus" });
  const place = await app.browser.execute((before) => {
    const field = document.querySelector("textarea[data-message-box]");
    const style = getComputedStyle(field);
    const rect = field.getBoundingClientRect();
    const px = (v) => parseFloat(v) || 0;
    const colour = style.caretColor.startsWith("rgb") ? style.caretColor : style.color;
    const measure = document.createElement("canvas").getContext("2d");
    measure.font = style.font;
    return {
      x: rect.left + px(style.borderLeftWidth) + px(style.paddingLeft) + measure.measureText(before).width,
      y: rect.top + px(style.borderTopWidth) + px(style.paddingTop),
      line: px(style.lineHeight) || px(style.fontSize) * 1.5,
      colour: colour.match(/\d+/g).slice(0, 3).map(Number),
      empty: field.value === "",
    };
  }, before);
  assert.ok(place.empty, "the message box starts empty");
  const [window] = xdotool("search", "--onlyvisible", "--name", "^Kavo$").split("\n").filter(Boolean);
  const geometry = Object.fromEntries(
    xdotool("getwindowgeometry", "--shell", window)
      .trim()
      .split("\n")
      .map((line) => line.split("=")),
  );
  return {
    window,
    left: Math.round(Number(geometry.X) + place.x) - 4,
    top: Math.round(Number(geometry.Y) + place.y),
    width: 10,
    height: Math.round(place.line),
    colour: place.colour,
  };
}

// The region's readings, as they come.
function watch(place) {
  const child = spawn(reader.program, [place.left, place.top, place.width, place.height, 20].map(String), {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  let latest;
  lines.on("line", (line) => {
    latest = line;
    for (const wake of waiting.splice(0)) wake();
  });
  return {
    // The next reading, or undefined when none comes for a while.
    next: () =>
      new Promise((resolve) => {
        const timer = setTimeout(() => resolve(undefined), 5000);
        waiting.push(() => {
          clearTimeout(timer);
          resolve(latest);
        });
      }),
    stop: () => child.kill(),
  };
}

const pixelsOf = (line) => line.match(/.{6}/g).map((hex) => [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)));
const distance = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));

// Learns the caret's pixels from a blink: those that differ between the two
// looks it goes back and forth between (what changes once, as text being
// drawn, is no blink), and which look has them in the caret's colour.
async function learnCaret(readings, colour) {
  const looks = [];
  const deadline = Date.now() + WAIT_MS;
  while (!(looks.length >= 3 && looks.at(-1) === looks.at(-3)) && Date.now() < deadline) {
    const line = await readings.next();
    if (line !== undefined && line !== looks.at(-1)) looks.push(line);
  }
  assert.ok(looks.length >= 3 && looks.at(-1) === looks.at(-3), "the caret blinks while the user works");
  const [a, b] = looks.slice(-2).map(pixelsOf);
  const changed = a.map((_, i) => i).filter((i) => distance(a[i], b[i]) > 48);
  assert.ok(changed.length >= 4, `the blink changes the caret's pixels (${changed.length})`);
  return (line) => {
    const pixels = pixelsOf(line);
    const near = changed.filter((i) => distance(pixels[i], colour) <= 64).length;
    return near * 2 > changed.length;
  };
}

// Waits until the caret has blinked (shown, hidden, shown or the other way).
async function blinks(readings, shown) {
  const deadline = Date.now() + WAIT_MS;
  let changes = 0;
  let last;
  while (changes < 2 && Date.now() < deadline) {
    const line = await readings.next();
    if (line === undefined) continue;
    const now = shown(line);
    if (last !== undefined && now !== last) changes += 1;
    last = now;
  }
  return changes >= 2;
}

// Waits until the caret stays as it is for STILL_MS, and answers whether it is shown.
async function settles(readings, shown) {
  const deadline = Date.now() + WAIT_MS;
  let since = Date.now();
  let last;
  while (Date.now() < deadline) {
    const line = await readings.next();
    if (line === undefined) continue;
    const now = shown(line);
    if (now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= STILL_MS) {
      return now ? "shown" : "hidden";
    }
  }
  return "still blinking";
}

async function focusElsewhereAndBack(window) {
  other = spawn("xmessage", ["another window"], { stdio: "ignore" });
  let found = [];
  for (let i = 0; i < 100 && found.length === 0; i++) {
    await sleep(100);
    try {
      found = xdotool("search", "--onlyvisible", "--class", "xmessage").split("\n").filter(Boolean);
    } catch {
      // not mapped yet
    }
  }
  assert.ok(found.length > 0, "the other window opened");
  xdotool("windowfocus", "--sync", found[0]);
  other.kill();
  other = undefined;
  xdotool("windowfocus", "--sync", window);
}

test("the caret stops blinking shown, and blinks again on input", async () => {
  const place = await caretPlace();
  const readings = watch(place);
  try {
    // The window's own focus is input: the caret blinks first.
    xdotool("mousemove", String(place.left + 4), String(place.top + Math.round(place.height / 2)));
    xdotool("key", "shift");
    const shown = await learnCaret(readings, place.colour);
    const inputs = {
      key: () => xdotool("key", "shift"),
      click: () => xdotool("click", "1"),
      focus: () => focusElsewhereAndBack(place.window),
    };
    for (const [trial, input] of ["key", "click", "focus", "key", "click", "focus", "key", "click"].entries()) {
      assert.equal(await settles(readings, shown), "shown", `at rest the caret is shown (trial ${trial + 1})`);
      await inputs[input]();
      assert.ok(await blinks(readings, shown), `after a ${input} the caret blinks again (trial ${trial + 1})`);
    }
  } finally {
    readings.stop();
  }
});

// An input method's composition is the user's unfinished text: the caret
// rests under it as anywhere, and the composition stays whole.
test("an unfinished composition outlasts the caret's rest", async () => {
  // GTK's own input method composes a character from its code: the code
  // typed so far ("ue9") is the composition, the caret at its end.
  const place = await caretPlace("ue9");
  const text = () => app.browser.execute(() => document.querySelector("textarea[data-message-box]").value);
  xdotool("mousemove", String(place.left + 4), String(place.top + Math.round(place.height / 2)));
  xdotool("key", "ctrl+shift+u", "e", "9");
  await app.browser.waitUntil(async () => (await text()) === "ue9", { timeoutMsg: "no composition began" });
  const readings = watch(place);
  try {
    // (Any further key, even Shift, would end the composition.)
    const shown = await learnCaret(readings, place.colour);
    assert.equal(await settles(readings, shown), "shown", "at rest the caret is shown");
  } finally {
    readings.stop();
  }
  assert.equal(await text(), "ue9", "the composition is still there");
  xdotool("key", "space");
  await app.browser.waitUntil(async () => (await text()) === "é", { timeoutMsg: "the composition did not end in é" });
});
