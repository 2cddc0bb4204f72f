// Starts the real app through WebKitWebDriver, with HOME and the XDG folders
// in a temporary folder, and hands the test a webdriverio session on it.
import assert from "node:assert/strict";
import { after } from "node:test";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { remote } from "webdriverio";

export const binary = process.env.KAVO_BINARY;
if (!binary) throw new Error("KAVO_BINARY names the app to test");

// What the harness started and a test has not ended yet. A failing test (or
// hook) may never reach its own teardown; whatever is left still ends here,
// so the app never outlives the file and holds the runner's output open.
const open = new Set();
// Only under the test runner: the benchmarks drive the app with this module too.
if (process.env.NODE_TEST_CONTEXT) {
  after(async () => {
    for (const close of [...open]) await close();
  });
}
// The last resort, when the file's process ends some other way: by its end,
// or by a signal (the runner ends a file that runs past its time so).
const endAllNow = () => {
  for (const close of open) close.now?.();
};
process.on("exit", endAllNow);
for (const name of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  process.once(name, () => {
    endAllNow();
    process.kill(process.pid, name);
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export function privateHome() {
  const home = mkdtempSync(join(tmpdir(), "kavo-e2e-"));
  const env = {
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_STATE_HOME: join(home, ".local/state"),
    XDG_CACHE_HOME: join(home, ".cache"),
    CLAUDE_CONFIG_DIR: join(home, ".claude"),
    CODEX_HOME: join(home, ".codex"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  // The app may still be writing its last files as it ends: retry a busy folder
  // briefly. The retries wait longer each time and, synchronous, would stop
  // the whole file (its time-outs too) for minutes: a folder still busy after
  // a second is removed in the background, and left behind with a word when
  // even that fails; either way the answer can be awaited.
  const remove = () => {
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 4, retryDelay: 100 });
      return Promise.resolve();
    } catch {
      return rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }).catch((error) =>
        console.warn(`left ${home} behind: ${error.message}`),
      );
    }
  };
  return { home, env, remove };
}

function childrenOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, "utf8").split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return []; // gone
  }
}

// The processes started under `pid` (the app and its web processes).
function descendantsOf(pid) {
  return childrenOf(pid).flatMap((child) => [child, ...descendantsOf(child)]);
}

function signal(pids, name) {
  for (const pid of pids) {
    try {
      process.kill(pid, name);
    } catch {
      // already gone
    }
  }
}

// A process's state and start time (fields 3 and 22 of its stat); none when
// there is no process of that id.
function statOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state: fields[0], start: fields[19] };
  } catch {
    return null;
  }
}

// A process found now, known by its id and its start time: once it has ended
// its id goes to some later process (ids wrap around, on many machines at
// 32768), which the start time tells apart, so that no signal meant for it
// reaches another's process.
function found(pid) {
  return { pid, start: statOf(pid)?.start };
}

// A process that ended but is not yet reaped (Z) has ended too.
function running(proc) {
  const stat = statOf(proc.pid);
  return stat !== null && stat.state !== "Z" && stat.start === proc.start;
}

function signalRunning(procs, name) {
  signal(procs.filter(running).map((proc) => proc.pid), name);
}

async function ended(procs, ms) {
  const deadline = Date.now() + ms;
  while (procs.some(running) && Date.now() < deadline)
    await new Promise((r) => setTimeout(r, 50));
}

// Ends a process the test started and every process under it (the app's
// web processes too), so nothing is left writing into a home being removed.
export async function endProcessTree(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const all = [child.pid, ...descendantsOf(child.pid)].map(found);
  signalRunning(all, "SIGKILL");
  await ended(all, 10000);
}

// Answers what `promise` answers, or `fallback` after `ms`: a call into a
// driver whose browser is gone may otherwise wait for minutes.
function within(promise, ms, fallback) {
  let timer;
  return Promise.race([promise, new Promise((resolve) => (timer = setTimeout(() => resolve(fallback), ms)))]).finally(() =>
    clearTimeout(timer),
  );
}

// Registers `end` (async, safe to call twice) until it has run; `now`
// (synchronous) is what the process's exit does instead.
function keepUntilEnded(end, now) {
  let ending;
  const close = () => {
    ending ??= Promise.resolve()
      .then(end)
      .finally(() => open.delete(close));
    return ending;
  };
  close.now = now;
  open.add(close);
  return close;
}

async function waitForDriver(port, driver) {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("WebKitWebDriver did not start");
}

// A prepare step that writes the app's settings file (past the first run).
export function withSettings(settings = { hasCompletedSetup: true }) {
  return (home) => {
    const config = join(home.env.XDG_CONFIG_HOME, "app.kavo.desktop");
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, "settings.json"), JSON.stringify(settings));
  };
}

// Opens the app; answers { browser, home, close }.
// `prepare(home)` may write files into the private home before the app starts.
// A `home` from `privateHome()` is used as it is and kept after closing, so a
// test can start the app again on the same files.
export async function launchApp({ args = [], env = {}, prepare, home: given } = {}) {
  const home = given ?? privateHome();
  const removeHome = () => given || home.remove();
  if (prepare) prepare(home);
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ...home.env, ...env },
    stdio: ["ignore", "inherit", "inherit"],
  });
  const driverRunning = () => driver.exitCode === null && driver.signalCode === null;
  // Only while the driver runs: its id is not yet anyone else's.
  const killDriverTree = () => driverRunning() && signal([driver.pid, ...descendantsOf(driver.pid)], "SIGKILL");
  try {
    await waitForDriver(port, driver);
    const browser = await remote({
      hostname: "127.0.0.1",
      port,
      path: "/",
      logLevel: "warn",
      connectionRetryCount: 0,
      // A loaded machine (load 30 to 60) takes seconds for what an idle one
      // does at once: waits with no time of their own get room.
      waitforTimeout: 20000,
      capabilities: {
        browserName: "Kavo",
        "wdio:enforceWebDriverClassic": true,
        "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
      },
    });
    // Scripts run in the page (a large body sent, frames painted) get the
    // same room.
    await browser.setTimeout({ script: 90000 });
    const close = keepUntilEnded(async () => {
      // The app the driver started must not outlive the test: it would keep
      // the test runner's output open, and write into the home being removed.
      const apps = descendantsOf(driver.pid).map(found);
      // It ends first as on a Quit, by SIGTERM: WebKit's own processes then
      // write what they still hold (local storage is written late) and end by
      // themselves. Ending the driver's session would kill the app outright,
      // and a signal to those processes would lose what they hold.
      signal(childrenOf(driver.pid), "SIGTERM");
      await ended(apps, 10000);
      try {
        await within(browser.deleteSession(), 5000);
      } catch {
        // its browser is gone already
      } finally {
        driver.kill();
        // Only those still running: the others' ids may be someone else's by now.
        signalRunning(apps, "SIGTERM");
        await ended(apps, 5000);
        signalRunning(apps, "SIGKILL");
        if (driverRunning()) driver.kill("SIGKILL");
        await removeHome();
      }
    }, killDriverTree);
    return { browser, home, close };
  } catch (error) {
    // The driver may have started the app already: end them all.
    await endProcessTree(driver);
    await removeHome();
    throw error;
  }
}

// Runs `body` in the page as an async function and answers what it resolves to.
// Reads until the check holds; else fails with what was read last.
export async function pollUntil(what, read, check, { ms = 20000, every = 100 } = {}) {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    last = await read();
    if (last && check(last)) return last;
    await new Promise((r) => setTimeout(r, every));
  }
  assert.fail(`${what}; read last: ${JSON.stringify(last)}`);
}

export function inPage(browser, body, ...args) {
  return browser.executeAsync(
    new Function(
      "...all",
      `const done = all.pop(); (async (...a) => { ${body} })(...all).then(v => done({ ok: v }), e => done({ rejected: e instanceof Error ? e.message : e }));`,
    ),
    ...args,
  );
}

// Starts the stand-in service at the base URL the app was built with.
// `tls` ({ cert, key }) adds an HTTPS listener on a free port (`https`, its
// base URL); `releasesDir` is the folder of the release it offers.
export async function startStandin({ tls, releasesDir } = {}) {
  const url = new URL(process.env.KAVO_SERVICE_URL || "http://127.0.0.1:8787");
  const args = ["--host", url.hostname, "--port", url.port, "--code-interval", "0"];
  if (tls) args.push("--tls-port", "0", "--tls-cert", tls.cert, "--tls-key", tls.key);
  if (releasesDir) args.push("--releases-dir", releasesDir);
  const listeners = tls ? 2 : 1;
  const start = () => {
    const child = spawn(process.env.KAVO_STANDIN, args, { stdio: ["ignore", "pipe", "inherit"] });
    const listening = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the stand-in service did not start")), 15000);
      let text = "";
      child.stdout.on("data", (chunk) => {
        text += chunk;
        if (text.split("listening ").length - 1 >= listeners) {
          clearTimeout(timer);
          resolve(text);
        }
      });
      child.on("exit", (code) => {
        clearTimeout(timer);
        reject(Object.assign(new Error(`the stand-in service exited with ${code}`), { code }));
      });
    });
    return { child, listening };
  };
  // The previous test's stand-in may still be letting go of the port (it
  // exits with 2 when it cannot listen): try again for a few seconds.
  let child;
  let seen;
  for (let attempt = 0; ; attempt += 1) {
    const started = start();
    child = started.child;
    try {
      seen = await started.listening;
      break;
    } catch (error) {
      if (error.code !== 2 || attempt >= 20) throw error;
      await new Promise((r) => setTimeout(r, 250));
    }
  }
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const stop = keepUntilEnded(
    () => {
      child.kill();
      return exited;
    },
    () => child.kill("SIGKILL"),
  );
  const base = url.origin;
  return {
    base,
    https: seen.match(/listening (https:\/\/\S+)/)?.[1],
    get: async (path) => (await fetch(base + path)).json(),
    // Answers the JSON body, or null for an answer without one (204).
    post: async (path, body) => {
      const res = await fetch(base + path, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
      const text = await res.text();
      return text === "" ? null : JSON.parse(text);
    },
    // Answers when the stand-in has ended and let go of its port.
    stop,
  };
}

// Makes the page paint again, with a change no one sees.
function repaint() {
  const root = document.documentElement;
  root.style.outline = root.style.outline ? "" : "1px solid transparent";
}

// Saves a picture of the window to `path`. The driver's screenshot waits for
// the page's next paint, and a page with nothing moving (no caret blinking,
// no animation) may not paint again for minutes: on a loaded machine 64 of 80
// screenshots of a still page waited until the test gave up, and each came
// at once after a change on the page. So while one waits, the page is made
// to paint, every second. A screenshot that fails anyway is asked for once more.
// Sets `element` to `text` and waits until it holds it. On a loaded machine
// the driver now and then hands the page a key press without its character
// (seen in a plain text box of the page's own as in the app's fields): such a
// try is typed again, with a line saying what arrived.
export async function setValueUntilHeld(browser, element, text, label) {
  for (let attempt = 1; ; attempt++) {
    await element.setValue(text);
    const held = await browser
      .waitUntil(async () => (await element.getValue()) === text, { timeout: 5000, interval: 100 })
      .then(() => null, () => element.getValue());
    if (held === null) return;
    assert.ok(attempt < 3, `typed ${JSON.stringify(text)} into ${label}, it holds ${JSON.stringify(held)}`);
    console.log(`the driver lost keys: typed ${JSON.stringify(text)} into ${label}, ${JSON.stringify(held)} arrived; typing again`);
  }
}

export async function saveScreenshot(browser, path, { attempts = 2 } = {}) {
  for (let attempt = 1; ; attempt++) {
    let answered = false;
    const shot = browser.takeScreenshot().finally(() => (answered = true));
    shot.catch(() => {});
    try {
      await Promise.race([shot, new Promise((r) => setTimeout(r, 200))]);
      while (!answered) {
        await browser.execute(repaint).catch(() => {});
        await Promise.race([shot, new Promise((r) => setTimeout(r, 1000))]);
      }
      writeFileSync(path, Buffer.from(await shot, "base64"));
      return;
    } catch (error) {
      if (attempt >= attempts) throw error;
      console.warn(`screenshot ${path} failed (${error.message}); asking again`);
    }
  }
}
