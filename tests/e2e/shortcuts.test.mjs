// The global shortcuts on X11, sent with XTest: they act on the key's release.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { binary, privateHome } from "./harness.mjs";

const home = privateHome();
const env = { ...process.env, ...home.env };
let app;
after(() => {
  app?.kill("SIGKILL");
  home.remove();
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
