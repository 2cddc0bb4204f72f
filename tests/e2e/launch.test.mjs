// Start-up outside the driver: "--hidden", and a second launch handing over
// to the first, on a private session bus, without any, and the one beside
// the other; with a runtime folder the guard cannot use; and the word on
// standard error where no guard can be had.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, chownSync, existsSync, mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { binary, endProcessTree, privateHome } from "./harness.mjs";

const home = privateHome();
const env = { ...process.env, ...home.env };
const running = [];
after(() => {
  for (const child of running) child.kill("SIGKILL");
  home.remove();
});

// The shown windows of the app, or of the copy `pid` alone.
function kavoWindows(pid) {
  const only = pid ? ["--all", "--pid", String(pid)] : [];
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", ...only, "--name", "^Kavo$"], { env, encoding: "utf8" })
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // xdotool answers 1 when nothing matches
  }
}

async function waitFor(check, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (check()) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return check();
}

function exitOf(child, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve("timeout"), ms);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

// The setup step logs the service line once the app owns its name on the bus.
function setUp(child, ms) {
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

test("--hidden starts without a window; a second launch shows it and exits", async () => {
  const first = spawn(binary, ["--hidden"], { env, stdio: ["ignore", "pipe", "ignore"] });
  running.push(first);
  assert.ok(await setUp(first, 30000), "the first copy starts");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(first.exitCode, null, "the first copy keeps running");
  assert.deepEqual(kavoWindows(), []);

  const second = spawn(binary, ["--hidden"], { env, stdio: "ignore" });
  const code = await exitOf(second, 15000);
  assert.equal(code, 0, "the second launch hands over and ends");
  assert.ok(await waitFor(() => kavoWindows().length === 1, 10000), "the first copy shows its window");
  assert.equal(first.exitCode, null);
});

test("without a session bus, a second launch still shows the first one's window and exits", async () => {
  // Its own home and runtime folder, and no bus at all: GLib finds none there.
  const own = privateHome();
  const noBus = { ...process.env, ...own.env };
  delete noBus.DBUS_SESSION_BUS_ADDRESS;
  const copies = [];
  try {
    const first = spawn(binary, ["--hidden"], { env: noBus, stdio: ["ignore", "pipe", "ignore"] });
    copies.push(first);
    assert.ok(await setUp(first, 30000), "the first copy starts");
    assert.deepEqual(kavoWindows(first.pid), []);

    const second = spawn(binary, ["--hidden"], { env: noBus, stdio: ["ignore", "pipe", "ignore"] });
    copies.push(second);
    const code = await exitOf(second, 15000);
    assert.equal(code, 0, "the second launch hands over and ends");
    assert.ok(await waitFor(() => kavoWindows(first.pid).length === 1, 10000), "the first copy shows its window");
    assert.equal(first.exitCode, null);

    // Once the first has ended, a launch is the app again.
    await endProcessTree(first);
    const third = spawn(binary, ["--hidden"], { env: noBus, stdio: ["ignore", "pipe", "ignore"] });
    copies.push(third);
    assert.ok(await setUp(third, 30000), "a launch after the first has ended starts the app");
    assert.equal(third.exitCode, null);
  } finally {
    for (const copy of copies) await endProcessTree(copy);
    await own.remove();
  }
});

// Two launches in `own` (a private home): the first with `firstEnv`, the
// second with `secondEnv`; the second hands over and the first shows its
// window. Answers the first's standard error.
async function oneAppOfTwo(own, firstEnv, secondEnv) {
  const copies = [];
  try {
    const first = spawn(binary, ["--hidden"], { env: firstEnv, stdio: ["ignore", "pipe", "pipe"] });
    copies.push(first);
    let errors = "";
    first.stderr.on("data", (chunk) => (errors += chunk));
    assert.ok(await setUp(first, 30000), "the first copy starts");
    assert.deepEqual(kavoWindows(first.pid), []);
    const second = spawn(binary, ["--hidden"], { env: secondEnv, stdio: ["ignore", "pipe", "ignore"] });
    copies.push(second);
    const code = await exitOf(second, 15000);
    assert.equal(code, 0, "the second launch hands over and ends");
    assert.ok(await waitFor(() => kavoWindows(first.pid).length === 1, 10000), "the first copy shows its window");
    assert.equal(first.exitCode, null);
    return errors;
  } finally {
    for (const copy of copies) await endProcessTree(copy);
  }
}

function withoutBus(environment) {
  const copy = { ...environment };
  delete copy.DBUS_SESSION_BUS_ADDRESS;
  return copy;
}

test("a launch without the session bus beside one with it hands over, either way round", async () => {
  // The copy of the first test owns the app's name on this bus.
  for (const child of running) await endProcessTree(child);
  for (const [first, second] of [["bus", "none"], ["none", "bus"]]) {
    const own = privateHome();
    const withBus = { ...process.env, ...own.env };
    const pick = (which) => (which === "bus" ? withBus : withoutBus(withBus));
    try {
      await oneAppOfTwo(own, pick(first), pick(second));
    } finally {
      await own.remove();
    }
  }
});

// The runtime folder, or what lies in it, as the guard cannot use it: the
// launches then keep one app through a private folder of their own.
const APP_ID = "app.kavo.desktop";
const NOBODY = 65534;
const nothingLeft = (runtime) => assert.equal(existsSync(join(runtime, APP_ID)), false, "nothing of the app's is left there");
const unusableRuntimes = [
  ["the runtime folder is another user's", (runtime) => chownSync(runtime, NOBODY, NOBODY), { root: true, untouched: nothingLeft }],
  ["the runtime folder is open to others' writes", (runtime) => chmodSync(runtime, 0o777), { untouched: nothingLeft }],
  ["the app's folder there is another user's", (runtime) => {
    mkdirSync(join(runtime, APP_ID), { mode: 0o700 });
    chownSync(join(runtime, APP_ID), NOBODY, NOBODY);
  }, { root: true }],
  ["the app's folder there is a link", (runtime, home) => {
    mkdirSync(join(home, "elsewhere"), { mode: 0o700 });
    symlinkSync(join(home, "elsewhere"), join(runtime, APP_ID));
  }],
  ["the lock is a link", (runtime, home) => {
    mkdirSync(join(runtime, APP_ID), { mode: 0o700 });
    writeFileSync(join(home, "other.lock"), "");
    symlinkSync(join(home, "other.lock"), join(runtime, APP_ID, "instance.lock"));
  }],
  ["a folder stands at the socket's path", (runtime) => mkdirSync(join(runtime, APP_ID, "instance.socket"), { recursive: true })],
];

for (const [name, spoil, { root, untouched } = {}] of unusableRuntimes) {
  test(`with a runtime folder the guard cannot use (${name}) there is one app`, { skip: root && process.getuid() !== 0 && "needs root to give a folder away" }, async () => {
    const own = privateHome();
    try {
      spoil(own.env.XDG_RUNTIME_DIR, own.home);
      const env = withoutBus({ ...process.env, ...own.env });
      await oneAppOfTwo(own, env, env);
      untouched?.(own.env.XDG_RUNTIME_DIR);
    } finally {
      await own.remove();
    }
  });
}

test("with a runtime folder whose path is too long for a socket there is one app", async () => {
  const own = privateHome();
  try {
    const runtime = join(own.home, "r".repeat(60), "u".repeat(60));
    mkdirSync(runtime, { recursive: true, mode: 0o700 });
    const env = withoutBus({ ...process.env, ...own.env, XDG_RUNTIME_DIR: runtime });
    await oneAppOfTwo(own, env, env);
  } finally {
    await own.remove();
  }
});

test("where no guard can be had, standard error says so", async () => {
  const own = privateHome();
  const first = [];
  try {
    chmodSync(own.env.XDG_RUNTIME_DIR, 0o777);
    // No cache folder can be made under a file.
    const cache = join(own.home, "cache-is-a-file");
    writeFileSync(cache, "");
    const env = withoutBus({ ...process.env, ...own.env, XDG_CACHE_HOME: cache });
    const copy = spawn(binary, ["--hidden"], { env, stdio: ["ignore", "pipe", "pipe"] });
    first.push(copy);
    let errors = "";
    copy.stderr.on("data", (chunk) => (errors += chunk));
    assert.ok(await setUp(copy, 30000), "the app starts all the same");
    assert.match(errors, /nothing keeps a second launch from starting a second app/);
  } finally {
    for (const copy of first) await endProcessTree(copy);
    await own.remove();
  }
});
