// The app on a plain desktop, started afresh. Its folders are private; its
// window carries the app's icon. Without a
// tray host on the session bus there is no icon to come back through:
// closing the window quits the app, while the toggle shortcut only hides and
// shows it. A host that appears later takes over as
// usual, and closing the window then only hides the app, with the web
// engine's processes ended until the window opens again. Started hidden, the
// app gives the pages it read back to the system, and a second launch still
// opens the window with a page that runs. Without a GPU, the app's own
// process loads none of Mesa (GTK's GLX, WebKit's EGL display and the
// renderer behind it), while its web process still draws the page.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import dbus from "dbus-next";
import { binary, endProcessTree, privateHome } from "./harness.mjs";
import { clickMenuEntry, readMenu, startWatcher } from "./desktop_bus.mjs";
import { writeSettings } from "./agent_sessions.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const bus = dbus.sessionBus();
const started = [];
const homes = [];
let closer;

before(() => {
  // The helper that sends the close request, built with the system's Xlib.
  const dir = mkdtempSync(join(tmpdir(), "kavo-close-"));
  const program = join(dir, "close_window");
  const source = fileURLToPath(new URL("./close_window.c", import.meta.url));
  execFileSync("cc", ["-o", program, source, "-lX11"], { timeout: 60000 });
  closer = { program, remove: () => rmSync(dir, { recursive: true, force: true }) };
});

after(async () => {
  for (const child of started) await endProcessTree(child);
  bus.disconnect();
  for (const home of homes) home.remove();
  closer?.remove();
});

function kavoWindows(env) {
  for (let attempt = 0; ; attempt++) {
    const search = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Kavo$"], { env, encoding: "utf8", timeout: 10000 });
    if (search.status === 0) return search.stdout.split("\n").filter(Boolean);
    // xdotool answers 1 when nothing matches, and also when any window went
    // away while it walked the tree (an X error): that one is asked again.
    if (!search.stderr?.includes("X Error") || attempt === 4) return [];
  }
}

// The processes the app started (the web engine's), running or not yet reaped.
function childrenOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").split(/\s+/).filter(Boolean);
  } catch {
    return [];
  }
}

async function waitFor(check, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await check()) return true;
    await sleep(100);
  }
  return check();
}

function exitOf(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(child.exitCode ?? child.signalCode);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(`still running after ${ms} ms`), ms);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      resolve(code ?? signal);
    });
  });
}

// Starts the app with its window shown and waits for the window; the app
// ends with the test, so a failed test leaves no window to the next.
// `prepare(home)` may write files before it starts.
async function launchShown(t, prepare = () => {}) {
  const home = privateHome();
  homes.push(home);
  prepare(home);
  const env = { ...process.env, ...home.env };
  const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  started.push(child);
  t.after(() => endProcessTree(child));
  const app = { child, env, home, output: "" };
  child.stdout.on("data", (chunk) => (app.output += chunk));
  child.stderr.on("data", (chunk) => (app.output += chunk));
  assert.ok(await waitFor(() => kavoWindows(env).length === 1, 30000), `the window shows\n${app.output}`);
  return app;
}

function closeWindow(app) {
  const [window] = kavoWindows(app.env);
  assert.ok(window, "there is a window to close");
  execFileSync(closer.program, [window], { env: app.env, timeout: 10000 });
}

test("no tray host: closing the window quits the app with 0", { timeout: 90000 }, async (t) => {
  const app = await launchShown(t);
  await sleep(500);
  // The 32 px icon is the window's default.
  const [window] = kavoWindows(app.env);
  const icon = execFileSync("xprop", ["-id", window, "_NET_WM_ICON"], { env: app.env, encoding: "utf8", timeout: 10000 });
  assert.match(icon, /Icon \(32 x 32\)/, icon.slice(0, 200));
  // On a fresh start every folder the app made for itself is private,
  // whichever part wrote first (the tray's image, the log).
  const { env } = app.home;
  for (const dir of [
    join(env.XDG_CONFIG_HOME, "app.kavo.desktop"),
    join(env.XDG_DATA_HOME, "app.kavo.desktop"),
    join(env.XDG_DATA_HOME, "app.kavo.desktop", "icons"),
    join(env.XDG_STATE_HOME, "app.kavo.desktop"),
    join(env.XDG_STATE_HOME, "app.kavo.desktop", "logs"),
  ]) {
    assert.equal((statSync(dir).mode & 0o777).toString(8), "700", dir);
  }
  closeWindow(app);
  assert.equal(await exitOf(app.child, 15000), 0, app.output);
  assert.match(app.output, /window closed with no tray host; quitting/);
  // It ended the usual way: the window's place was kept.
  const state = join(app.home.env.XDG_CONFIG_HOME, "app.kavo.desktop", ".window-state.json");
  assert.ok(existsSync(state), "the window state is saved");
});

test("no tray host: the toggle shortcut hides and shows the window, and only the window's close quits", { timeout: 90000 }, async (t) => {
  const app = await launchShown(t);
  const xdotool = (...args) => execFileSync("xdotool", args, { env: app.env, encoding: "utf8", timeout: 10000 }).trim();
  const [window] = kavoWindows(app.env);
  // The window class the desktop entry names, so the desktop ties them.
  const entry = readFileSync(fileURLToPath(new URL("../../data/kavo.desktop.in", import.meta.url)), "utf8");
  const wmClass = execFileSync("xprop", ["-id", window, "WM_CLASS"], { env: app.env, encoding: "utf8", timeout: 10000 });
  assert.equal(wmClass.match(/"([^"]*)"\s*$/)?.[1], entry.match(/^StartupWMClass=(.*)$/m)?.[1], wmClass);

  // With the focus on the window (no window manager gives it here), the
  // shortcut hides it; the app runs on, and the shortcut brings it back.
  xdotool("windowfocus", window);
  assert.ok(await waitFor(() => xdotool("getwindowfocus") === window, 10000), "the window takes the focus");
  xdotool("key", "ctrl+alt+c");
  assert.ok(await waitFor(() => kavoWindows(app.env).length === 0 || app.child.exitCode !== null, 20000), "the window goes");
  assert.equal(app.child.exitCode, null, `the shortcut must not quit the app\n${app.output}`);
  xdotool("key", "ctrl+alt+c");
  assert.ok(await waitFor(() => kavoWindows(app.env).length === 1, 20000), `the shortcut shows the window again\n${app.output}`);
  assert.equal(app.child.exitCode, null, app.output);
  assert.doesNotMatch(app.output, /quitting/);

  closeWindow(app);
  assert.equal(await exitOf(app.child, 15000), 0, app.output);
  assert.match(app.output, /window closed with no tray host; quitting/);
});

// What the page keeps in its local storage, as WebKit wrote it to disk (in
// UTF-16): whether `text` is there.
function pageStorageHolds(home, text) {
  const folder = join(home.env.XDG_DATA_HOME, "app.kavo.desktop", "webkit", "localstorage");
  const wanted = Buffer.from(text, "utf16le");
  try {
    return readdirSync(folder).some((name) => readFileSync(join(folder, name)).includes(wanted));
  } catch {
    return false;
  }
}

// Each time the window is shown it is built anew, with a web view, a page and
// web processes of its own: the page's storage carries the text over. The
// text is typed into the box the page focuses; what the box holds is known
// from what the page keeps, the whole text each time.
test("the message box still holds what was typed and not sent when the window is shown again", { timeout: 120000 }, async (t) => {
  const app = await launchShown(t, (home) => writeSettings(home, { hasCompletedSetup: true, nativeLanguage: "ko", interfaceLanguage: "en" }));
  const xdotool = (...args) => execFileSync("xdotool", args, { env: app.env, encoding: "utf8", timeout: 10000 }).trim();
  // The page asks for the announcements once it is drawn, its message box focused.
  const pagesDrawn = () => app.output.match(/server: announcements/g)?.length ?? 0;
  const typeInto = async (drawn, text, kept) => {
    assert.ok(await waitFor(() => pagesDrawn() === drawn, 30000), `the page is drawn\n${app.output}`);
    const [window] = kavoWindows(app.env);
    xdotool("windowfocus", "--sync", window);
    xdotool("type", "--delay", "30", text);
    assert.ok(await waitFor(() => pageStorageHolds(app.home, kept), 20000), `the page keeps ${JSON.stringify(kept)}`);
  };

  await typeInto(1, "kept", "kept");
  xdotool("key", "ctrl+alt+c");
  assert.ok(await waitFor(() => kavoWindows(app.env).length === 0, 20000), "the window hides");
  assert.ok(await waitFor(() => childrenOf(app.child.pid).length === 0, 20000), `its web processes end\n${app.output}`);
  xdotool("key", "ctrl+alt+c");
  assert.ok(await waitFor(() => kavoWindows(app.env).length === 1, 20000), "the window shows again");
  // Typed on in the new page: its box held the text, the caret after it.
  await typeInto(2, " words", "kept words");
});

test("a tray host that appears later takes over: closing only hides, Quit ends", { timeout: 90000 }, async (t) => {
  const app = await launchShown(t);
  await sleep(1000);
  const watcher = await startWatcher(bus);
  const item = await watcher.nextItem([], 30000);

  closeWindow(app);
  assert.ok(await waitFor(() => kavoWindows(app.env).length === 0, 10000), "the window goes");
  await sleep(1500);
  assert.equal(app.child.exitCode, null, `the app runs on in the tray\n${app.output}`);

  // The web engine's processes went with the window; "Open Kavo" starts them again.
  assert.ok(await waitFor(() => childrenOf(app.child.pid).length === 0, 20000), `the web processes end\n${app.output}`);
  const menu = await readMenu(bus, item);
  await clickMenuEntry(bus, item, menu.path, menu.entries[0].id);
  assert.ok(await waitFor(() => kavoWindows(app.env).length === 1, 20000), "the window opens again");
  assert.ok(await waitFor(() => childrenOf(app.child.pid).length > 0, 20000), "with web processes of its own");

  const quit = menu.entries[4];
  await clickMenuEntry(bus, item, menu.path, quit.id);
  assert.equal(await exitOf(app.child, 15000), 0, app.output);
});

// A render node this process may use; without one the page is drawn without GL.
function hasRenderNode() {
  try {
    return readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  } catch {
    return false;
  }
}

test("without a GPU the app's process loads none of Mesa, and its page runs", { timeout: 90000, skip: hasRenderNode() && "this machine has a GPU" }, async (t) => {
  const home = privateHome();
  homes.push(home);
  writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
  const env = { ...process.env, ...home.env };
  const child = spawn(binary, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  started.push(child);
  t.after(() => endProcessTree(child));
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  assert.ok(await waitFor(() => kavoWindows(env).length === 1, 30000), `the window shows\n${output}`);
  assert.ok(await waitFor(() => /sessions: following \d+ records of Claude Code/.test(output), 30000), `the page starts\n${output}`);
  assert.ok(childrenOf(child.pid).length > 0, `with its web processes\n${output}`);
  // Neither GTK's GLX nor WebKit's EGL display (Mesa's EGL, its driver and
  // LLVM) comes into the app's own process.
  const mesa = readFileSync(`/proc/${child.pid}/maps`, "utf8")
    .split("\n")
    .filter((line) => /libGLX_mesa|libEGL_mesa|_dri\.so|libLLVM/.test(line));
  assert.deepEqual(mesa, []);
});

test("started hidden, the app gives its pages back to the system; a second launch still shows the window with its page", { timeout: 90000 }, async (t) => {
  const home = privateHome();
  homes.push(home);
  writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
  const env = { ...process.env, ...home.env };
  const child = spawn(binary, ["--hidden"], { env, stdio: ["ignore", "pipe", "pipe"] });
  started.push(child);
  t.after(() => endProcessTree(child));
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  assert.ok(await waitFor(() => /tray: gave back the pages of \d+ library mappings/.test(output), 30000), `the pages are given back\n${output}`);
  assert.equal(kavoWindows(env).length, 0, "no window yet");
  const given = output.length;

  // What was given back is read again as the window opens.
  const second = spawnSync(binary, [], { env, timeout: 20000 });
  assert.equal(second.status, 0, String(second.stderr));
  assert.ok(await waitFor(() => kavoWindows(env).length === 1, 20000), `the window shows\n${output}`);
  // The page runs: its start-up asks the app to follow the agents' sessions
  // (a hidden app without its page follows none).
  assert.doesNotMatch(output.slice(0, given), /sessions: following/);
  assert.ok(await waitFor(() => /sessions: following \d+ records of Claude Code/.test(output), 30000), `the page starts\n${output}`);
  assert.equal(child.exitCode, null, `the app runs on\n${output}`);
  assert.ok(childrenOf(child.pid).length > 0, `with its web processes\n${output}`);
});
