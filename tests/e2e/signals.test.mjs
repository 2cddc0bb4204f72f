// Ctrl+C and SIGTERM end the app as its Quit does, and the log is on disk
// while the app runs, not only after a clean quit.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { spawn } from "node:child_process";
import { binary, privateHome } from "./harness.mjs";

const home = privateHome();
const env = { ...process.env, ...home.env };
const logFile = join(home.env.XDG_STATE_HOME, "app.kavo.desktop", "logs", "kavo.log");
const running = [];
after(() => {
  for (const child of running) if (child.exitCode === null) child.kill("SIGKILL");
  home.remove();
});

function logText() {
  try {
    return readFileSync(logFile, "utf8");
  } catch {
    return "";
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
    if (child.exitCode !== null) return resolve(child.exitCode);
    const timer = setTimeout(() => resolve("timeout"), ms);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve(code ?? signal);
    });
  });
}

for (const signal of ["SIGTERM", "SIGINT"]) {
  test(`${signal} quits cleanly, and the run's log is already on disk`, async () => {
    const before = logText().length;
    const child = spawn(binary, ["--hidden"], { env, stdio: "ignore" });
    running.push(child);
    // The setup step's info record reaches the file within a second, while the app runs.
    assert.ok(
      await waitFor(() => logText().slice(before).includes("Kavo server: "), 30000),
      "the running app's records are in kavo.log",
    );
    assert.equal(child.exitCode, null, "the app keeps running");
    child.kill(signal);
    assert.equal(await exitOf(child, 15000), 0, "the app ends with status 0");
    assert.match(logText().slice(before), /quitting on a signal/);
  });
}
