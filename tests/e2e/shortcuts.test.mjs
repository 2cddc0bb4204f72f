// The global shortcuts on X11, sent with XTest: they act on the key's release.
// The toggle hides the window only while it has the focus: with no window
// manager the X server's input focus says so, with one that keeps
// _NET_ACTIVE_WINDOW (and not _NET_WM_STATE_FOCUSED, as Openbox) the window
// manager does.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { binary, privateHome } from "./harness.mjs";

const home = privateHome();
const env = { ...process.env, ...home.env };
let app;
let helpers;
const others = [];
before(() => {
  const dir = mkdtempSync(join(tmpdir(), "kavo-wm-"));
  const wm = join(dir, "active_window_wm");
  execFileSync("cc", ["-o", wm, fileURLToPath(new URL("./active_window_wm.c", import.meta.url)), "-lX11"], { timeout: 60000 });
  helpers = { wm, remove: () => rmSync(dir, { recursive: true, force: true }) };
});
after(() => {
  app?.kill("SIGKILL");
  for (const other of others) other.kill("SIGKILL");
  home.remove();
  helpers?.remove();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args) => execFileSync("xdotool", args, { env, encoding: "utf8" });

function kavoWindows() {
  try {
    return xdotool("search", "--onlyvisible", "--name", "^Kavo$").split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

function started(child, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), ms);
    let seen = "";
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      if (seen.includes("Kavo server: ")) {
        clearTimeout(timer);
        resolve(true);
      }
    });
  });
}

test("the toggle shortcut opens the window on release, not on press", async () => {
  app = spawn(binary, ["--hidden"], { env, stdio: ["ignore", "pipe", "ignore"] });
  assert.ok(await started(app, 30000));
  await sleep(1000); // the grabs are posted to the main loop after setup
  assert.deepEqual(kavoWindows(), []);

  xdotool("keydown", "ctrl+alt+c");
  await sleep(1500);
  assert.deepEqual(kavoWindows(), [], "holding the keys does nothing yet");

  // Modifiers come up before the key itself: the key's own release counts.
  xdotool("keyup", "ctrl+alt+c");
  let shown = [];
  for (let i = 0; i < 100 && shown.length === 0; i++) {
    await sleep(100);
    shown = kavoWindows();
  }
  assert.equal(shown.length, 1, "released, the shortcut shows the window");
});

test("the same keys without their modifiers are not taken", async () => {
  const before = kavoWindows().length;
  xdotool("key", "c");
  xdotool("key", "ctrl+c");
  await sleep(500);
  assert.equal(kavoWindows().length, before);
  assert.equal(app.exitCode, null);
});

async function waitFor(check, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (check()) return true;
    await sleep(100);
  }
  return check();
}

// Another program's window, given the input focus.
async function otherProgram() {
  const child = spawn("xmessage", ["-name", "kavo-other", "-geometry", "200x80+40+40", "another program"], { env, stdio: "ignore" });
  others.push(child);
  const id = xdotool("search", "--sync", "--onlyvisible", "--classname", "kavo-other").split("\n").find(Boolean);
  return { child, id };
}

// The window with the input focus, or the active one; "" for none.
function asked(what) {
  try {
    return xdotool(what).trim();
  } catch {
    return "";
  }
}
const focused = () => asked("getwindowfocus");

async function togglePressed(expectShown, why) {
  xdotool("key", "ctrl+alt+c");
  const ok = await waitFor(() => (kavoWindows().length === 1) === expectShown, 10000);
  assert.ok(ok, why);
}

test("with no window manager, the toggle brings Kavo forward while another program has the focus", async () => {
  const [kavo] = kavoWindows();
  assert.ok(kavo, "the window is shown");
  const other = await otherProgram();
  xdotool("windowfocus", "--sync", other.id);
  xdotool("key", "ctrl+alt+c");
  assert.ok(await waitFor(() => focused() === kavo, 10000), "Kavo takes the focus");
  assert.deepEqual(kavoWindows(), [kavo], "and stays shown");
  await togglePressed(false, "with the focus, the toggle hides Kavo");
  other.child.kill("SIGKILL");
});

test("with a window manager that names the active window, the toggle hides Kavo only when it is active", async () => {
  app.kill("SIGKILL");
  // Before the app: GTK asks the window manager what it supports once, early.
  const wm = spawn(helpers.wm, [], { env, stdio: ["ignore", "pipe", "inherit"] });
  others.push(wm);
  await new Promise((resolve, reject) => {
    wm.stdout.on("data", (chunk) => String(chunk).includes("ready") && resolve());
    wm.on("exit", (code) => reject(new Error(`the window manager exited with ${code}`)));
  });
  app = spawn(binary, ["--hidden"], { env, stdio: ["ignore", "pipe", "ignore"] });
  assert.ok(await started(app, 30000));
  await sleep(1000); // the grabs are posted to the main loop after setup
  await togglePressed(true, "the toggle shows Kavo");
  const [kavo] = kavoWindows();
  const activeWindow = () => asked("getactivewindow");
  assert.ok(await waitFor(() => activeWindow() === kavo, 10000), "the window manager made Kavo active");

  const other = await otherProgram();
  xdotool("windowactivate", "--sync", other.id);
  xdotool("key", "ctrl+alt+c");
  assert.ok(await waitFor(() => activeWindow() === kavo, 10000), "another program was active: Kavo comes forward");
  assert.deepEqual(kavoWindows(), [kavo], "and stays shown");
  await togglePressed(false, "Kavo active: the toggle hides it");
  other.child.kill("SIGKILL");
});
