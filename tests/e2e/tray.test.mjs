// The tray menu as a tray host sees it over D-Bus, and the notice of the
// selection shortcut, against stand-ins this file serves on its own private
// session bus. Every wait is bounded; every process started here is ended.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import dbus from "dbus-next";
import { binary, endProcessTree, privateHome } from "./harness.mjs";
import { clickMenuEntry, readMenu, startNotifications, startWatcher } from "./desktop_bus.mjs";

const TITLES = {
  en: ["Open Kavo", "Settings…", "Quit Kavo"],
  ko: ["Kavo 열기", "설정…", "Kavo 종료"],
  ja: ["Kavo を開く", "設定…", "Kavo を終了"],
  "zh-Hans": ["打开 Kavo", "设置…", "退出 Kavo"],
};
const NOTHING_SELECTED = {
  en: "Select some text first.",
  ko: "먼저 텍스트를 선택하세요.",
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const bus = dbus.sessionBus();
let watcher;
let notifications;
const started = []; // every child process, for the after hook
const homes = [];

before(async () => {
  watcher = await startWatcher(bus);
  notifications = await startNotifications(bus);
});

after(async () => {
  for (const child of started) await endProcessTree(child);
  bus.disconnect();
  for (const home of homes) home.remove();
});

function displayEnv() {
  // Only the display and the bus come from outside; the rest is private.
  const home = privateHome();
  homes.push(home);
  return { home, env: { ...process.env, ...home.env } };
}

function xdotool(env, ...args) {
  return execFileSync("xdotool", args, { env, encoding: "utf8", timeout: 10000 });
}

function kavoWindows(env) {
  try {
    return xdotool(env, "search", "--onlyvisible", "--name", "^Kavo$").split("\n").filter(Boolean);
  } catch {
    return []; // xdotool answers 1 when nothing matches
  }
}

async function waitFor(check, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (check()) return true;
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

// Starts the app hidden with the given settings and waits for its tray item.
async function launch({ settings, extraEnv = {} } = {}) {
  const { home, env } = displayEnv();
  Object.assign(env, extraEnv);
  if (settings) {
    const config = join(home.env.XDG_CONFIG_HOME, "app.kavo.desktop");
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, "settings.json"), JSON.stringify(settings));
  }
  const known = watcher.senders();
  const child = spawn(binary, ["--hidden"], { env, stdio: ["ignore", "pipe", "pipe"] });
  started.push(child);
  const app = { child, env, output: "" };
  child.stdout.on("data", (chunk) => (app.output += chunk));
  child.stderr.on("data", (chunk) => (app.output += chunk));
  let onExit;
  let onError;
  const exited = new Promise((_, reject) => {
    onExit = (code, signal) => reject(new Error(`the app ended (${code ?? signal}) before its tray item came`));
    onError = (error) => reject(new Error(`the app did not start: ${error.message}`));
    child.once("exit", onExit);
    child.once("error", onError);
  });
  try {
    app.item = await Promise.race([watcher.nextItem(known, 30000), exited]);
  } catch (error) {
    await end(app);
    throw new Error(`${error.message}; the app said:\n${app.output}`);
  } finally {
    child.off("exit", onExit);
    child.off("error", onError);
    exited.catch(() => {});
  }
  return app;
}

// Ends the app if a failed test left it running: the next launch would
// otherwise hand over to it.
async function end(app) {
  if (!app || app.child.exitCode !== null || app.child.signalCode !== null) return;
  await endProcessTree(app.child);
  await exitOf(app.child, 5000);
}

// Compiles late_session_bus.c, which makes g_bus_get() answer late.
function buildLateBusShim() {
  const dir = mkdtempSync(join(tmpdir(), "kavo-shim-"));
  const library = join(dir, "late_session_bus.so");
  const source = fileURLToPath(new URL("./late_session_bus.c", import.meta.url));
  const gio = execFileSync("pkg-config", ["--cflags", "--libs", "gio-2.0"], { encoding: "utf8" }).trim().split(/\s+/);
  execFileSync("cc", ["-shared", "-fPIC", "-o", library, source, ...gio, "-ldl"], { timeout: 60000 });
  return { path: library, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

async function quitThroughMenu(app) {
  const menu = await readMenu(bus, app.item);
  const quit = menu.entries[4];
  await clickMenuEntry(bus, app.item, menu.path, quit.id);
  return exitOf(app.child, 15000);
}

describe("the tray menu over D-Bus", () => {
  const cases = [
    { name: "en", settings: { interfaceLanguage: "en" }, titles: TITLES.en },
    { name: "ko", settings: { interfaceLanguage: "ko" }, titles: TITLES.ko },
    { name: "ja", settings: { interfaceLanguage: "ja" }, titles: TITLES.ja },
    { name: "zh-Hans", settings: { interfaceLanguage: "zh-Hans" }, titles: TITLES["zh-Hans"] },
    { name: "an unknown language", settings: { interfaceLanguage: "fr" }, titles: TITLES.en },
    {
      name: "auto on a Korean system",
      settings: { interfaceLanguage: "auto" },
      extraEnv: { LANGUAGE: "", LC_ALL: "", LC_MESSAGES: "", LANG: "ko_KR.UTF-8" },
      titles: TITLES.ko,
    },
  ];
  for (const { name, settings, extraEnv, titles } of cases) {
    const title = `${name}: open, settings and quit between separators; quit ends the app with 0`;
    test(title, { timeout: 90000 }, async () => {
      const app = await launch({ settings, extraEnv });
      try {
        await checkMenu(app, titles);
      } finally {
        await end(app);
      }
    });
  }

  // The five entries in order, each enabled and shown; then quit ends the app.
  async function checkMenu(app, titles) {
    const { entries } = await readMenu(bus, app.item);
    assert.deepEqual(
      entries.map((e) => [e.type, e.label]),
      [
        ["standard", titles[0]],
        ["separator", ""],
        ["standard", titles[1]],
        ["separator", ""],
        ["standard", titles[2]],
      ],
    );
    for (const entry of entries) {
      assert.equal(entry.enabled, true, `${entry.label || entry.type} is enabled`);
      assert.equal(entry.visible, true, `${entry.label || entry.type} is shown`);
    }
    assert.equal(new Set(entries.map((e) => e.id)).size, 5, "each entry has its own id");

    assert.equal(app.child.exitCode, null, "the app runs until quit is chosen");
    assert.equal(await quitThroughMenu(app), 0, app.output);
  }

  test("a host there at start gets the icon also when the bus answers the tray late", { timeout: 90000 }, async () => {
    const shim = buildLateBusShim();
    try {
      const app = await launch({ settings: { interfaceLanguage: "en" }, extraEnv: { LD_PRELOAD: shim.path } });
      try {
        await checkMenu(app, TITLES.en);
      } finally {
        await end(app);
      }
    } finally {
      shim.remove();
    }
  });

  test("settings opens the window when there is none; quit still ends with 0", { timeout: 90000 }, async () => {
    const app = await launch({ settings: { interfaceLanguage: "en" } });
    try {
      await sleep(500);
      assert.deepEqual(kavoWindows(app.env), [], "started hidden");

      const menu = await readMenu(bus, app.item);
      const settings = menu.entries[2];
      assert.equal(settings.label, TITLES.en[1]);
      await clickMenuEntry(bus, app.item, menu.path, settings.id);
      assert.ok(await waitFor(() => kavoWindows(app.env).length === 1, 20000), "the window opens");
      assert.equal(app.child.exitCode, null);

      assert.equal(await quitThroughMenu(app), 0, app.output);
    } finally {
      await end(app);
    }
  });
});

describe("the selection shortcut's notice", () => {
  let app;
  const owners = [];

  after(async () => {
    for (const owner of owners) owner.kill("SIGKILL");
    await end(app);
  });

  // Owns a selection with `text` until killed (xclip stays in the foreground).
  async function own(selection, text) {
    const owner = spawn("xclip", ["-quiet", "-selection", selection], {
      env: app.env,
      stdio: ["pipe", "ignore", "ignore"],
    });
    started.push(owner);
    owners.push(owner);
    owner.stdin.end(text);
    const read = (...args) =>
      execFileSync("xclip", ["-o", "-selection", selection, ...args], {
        env: app.env,
        stdio: ["ignore", "pipe", "ignore"],
        timeout: 5000,
      }).toString();
    const taken = await waitFor(() => {
      try {
        return read("-t", "TARGETS").includes("UTF8_STRING") && read() === text;
      } catch {
        return false; // no owner yet
      }
    }, 5000);
    assert.ok(taken, `xclip owns ${selection}`);
    return owner;
  }

  async function release(owner) {
    owner.kill("SIGKILL");
    await exitOf(owner, 5000);
  }

  // Presses the shortcut until `done` holds: the keys are grabbed on the main
  // loop shortly after start-up, so the first press may come too early.
  async function pressUntil(target, done, tries = 3) {
    for (let i = 0; i < tries; i++) {
      xdotool(target.env, "key", "ctrl+alt+n");
      if (await waitFor(done, 5000)) return true;
    }
    return false;
  }

  before(async () => {
    app = await launch({ settings: { interfaceLanguage: "en" } });
  });

  test("nothing selected, nothing on the clipboard: the notice shows", { timeout: 60000 }, async () => {
    const from = notifications.notices.length;
    const logFrom = app.output.length;
    assert.ok(await pressUntil(app, () => notifications.notices.length > from), `a notice comes\n${app.output}`);
    const [notice] = notifications.notices.slice(from);
    assert.equal(notice.summary, "Kavo");
    assert.equal(notice.body, NOTHING_SELECTED.en);
    assert.match(app.output.slice(logFrom), /show selection: nothing selected and nothing on the clipboard/);
    await sleep(500);
    assert.deepEqual(kavoWindows(app.env), [], "the window is not shown");
  });

  test("an empty selection and an empty clipboard: the notice shows", { timeout: 60000 }, async () => {
    const primary = await own("primary", "");
    const clipboard = await own("clipboard", "");
    const from = notifications.notices.length;
    assert.ok(await pressUntil(app, () => notifications.notices.length > from), `a notice comes\n${app.output}`);
    for (const notice of notifications.notices.slice(from)) {
      assert.deepEqual([notice.summary, notice.body], ["Kavo", NOTHING_SELECTED.en]);
    }
    await release(primary);
    await release(clipboard);
  });

  test("a selection owned by another client: no notice, the text is taken", { timeout: 60000 }, async () => {
    const primary = await own("primary", " some text ");
    const from = notifications.notices.length;
    const logFrom = app.output.length;
    const line = "show selection: 11 chars, copied from the selection";
    const taken = await pressUntil(app, () => app.output.slice(logFrom).includes(line));
    assert.ok(taken, `the selection is taken\n${app.output}`);
    assert.ok(await waitFor(() => kavoWindows(app.env).length === 1, 20000), "the window shows for the text");
    await sleep(1000);
    assert.deepEqual(notifications.notices.slice(from), [], "no notice");
    await release(primary);
  });

  test("no selection, text on the clipboard: no notice, that text is taken", { timeout: 60000 }, async () => {
    const clipboard = await own("clipboard", "words to translate");
    const from = notifications.notices.length;
    const logFrom = app.output.length;
    const line = "show selection: 18 chars, from the clipboard";
    const taken = await pressUntil(app, () => app.output.slice(logFrom).includes(line));
    assert.ok(taken, `the clipboard is taken\n${app.output}`);
    await sleep(1000);
    assert.deepEqual(notifications.notices.slice(from), [], "no notice");
    await release(clipboard);
    assert.equal(await quitThroughMenu(app), 0, app.output);
  });

  test("the notice speaks the interface language", { timeout: 90000 }, async () => {
    await end(app);
    const korean = await launch({ settings: { interfaceLanguage: "ko" } });
    try {
      const from = notifications.notices.length;
      const shown = await pressUntil(korean, () => notifications.notices.length > from);
      assert.ok(shown, `a notice comes\n${korean.output}`);
      const [notice] = notifications.notices.slice(from);
      assert.equal(notice.summary, "Kavo");
      assert.equal(notice.body, NOTHING_SELECTED.ko);
      assert.equal(await quitThroughMenu(korean), 0, korean.output);
    } finally {
      await end(korean);
    }
  });
});
