// Start-up outside the driver: "--hidden", and a second launch handing over
// to the first. Both copies share a private session bus.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { binary, privateHome } from "./harness.mjs";

const home = privateHome();
const env = { ...process.env, ...home.env };
const running = [];
after(() => {
  for (const child of running) child.kill("SIGKILL");
  home.remove();
});

function kavoWindows() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Kavo$"], { env, encoding: "utf8" })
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
