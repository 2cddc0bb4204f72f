// The selection shortcut in the real app: the PRIMARY selection of another
// client, else the clipboard's text, reaches the page as "incoming-text".
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { launchApp, inPage } from "./harness.mjs";

let app;
const owners = [];
before(async () => {
  app = await launchApp();
  await app.browser.url("kavo://localhost/index.html");
  await inPage(
    app.browser,
    `await window.kavoBridge.invoke("bootstrap");
     window.__incoming = [];
     window.kavoBridge.listen("incoming-text", (p) => window.__incoming.push(p.text));`,
  );
});
after(async () => {
  for (const owner of owners) owner.kill();
  if (app) await app.close();
});

// xclip keeps serving the selection until another client takes it.
async function own(selection, text) {
  const child = spawn("xclip", ["-selection", selection, "-quiet"], { stdio: ["pipe", "ignore", "ignore"] });
  child.stdin.end(text);
  owners.push(child);
  await new Promise((r) => setTimeout(r, 300));
}

async function nextIncoming(count) {
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline) {
    const seen = await app.browser.execute(() => window.__incoming);
    if (seen.length >= count) return seen[count - 1];
    await new Promise((r) => setTimeout(r, 100));
  }
  return undefined;
}

test("the selected text arrives exactly as selected", async () => {
  await own("clipboard", "on the clipboard");
  await own("primary", "  selected words\n");
  execFileSync("xdotool", ["key", "ctrl+alt+n"]);
  assert.equal(await nextIncoming(1), "  selected words\n");
  const clipboard = execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8" });
  assert.equal(clipboard, "on the clipboard", "the capture leaves the clipboard as it was");
});

test("with an empty selection the clipboard's text comes", async () => {
  await own("primary", "");
  execFileSync("xdotool", ["key", "ctrl+alt+n"]);
  assert.equal(await nextIncoming(2), "on the clipboard");
});
