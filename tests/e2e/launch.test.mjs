// Start-up outside the driver: "--hidden", and a second launch handing over
// to the first, on a private session bus and without any.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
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
