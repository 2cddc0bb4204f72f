// The bridge in the real app: every call with an id is answered, whatever it
// holds, and nothing but the top frame of the app's page reaches the program.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage } from "./harness.mjs";

let app;
before(async () => {
  app = await launchApp();
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => app && (await app.close()));

function logText() {
  try {
    return readFileSync(join(app.home.env.XDG_STATE_HOME, "app.kavo.desktop", "logs", "kavo.log"), "utf8");
  } catch {
    return "";
  }
}

// The call's outcome, or "no answer" when none comes within five seconds.
const settle = `
  const settle = (p) => Promise.race([
    p.then((v) => ({ resolved: v }), (e) => ({ rejected: e })),
    new Promise((r) => setTimeout(() => r("no answer"), 5000)),
  ]);`;

test("a command name with a lone surrogate is answered", async () => {
  const result = await inPage(app.browser, `${settle} return settle(window.kavoBridge.invoke("\\ud800", {}));`);
  assert.deepEqual(result.ok, { rejected: "invalid bridge call: not JSON" });
  // The bridge still works afterwards.
  const after = await inPage(app.browser, `${settle} return settle(window.kavoBridge.invoke("list_conversations", {}));`);
  assert.deepEqual(after.ok, { resolved: [] });
});

test("arguments nested too deep are refused before anything is saved", async () => {
  const result = await inPage(
    app.browser,
    `${settle}
    const extra = JSON.parse("[".repeat(3000) + "]".repeat(3000));
    const conversation = { id: "deep", title: "t", updated: "2026-01-01T00:00:00.000Z",
      messages: [{ id: "m", role: "me", original: "o", date: "d", extra }] };
    const saved = await settle(window.kavoBridge.invoke("save_conversation", { conversation }));
    const listed = await settle(window.kavoBridge.invoke("list_conversations", {}));
    return { saved, listed };`,
  );
  assert.match(result.ok.saved.rejected, /^invalid args `args` for command `save_conversation`: recursion limit exceeded/);
  assert.deepEqual(result.ok.listed, { resolved: [] });
});

test("the page's policy allows no frames", async () => {
  const result = await inPage(
    app.browser,
    `
    const violation = new Promise((resolve) => {
      document.addEventListener("securitypolicyviolation", (e) => resolve(e.effectiveDirective), { once: true });
      setTimeout(() => resolve("none"), 3000);
    });
    const frame = document.createElement("iframe");
    frame.src = "kavo://localhost/index.html";
    document.body.appendChild(frame);
    const directive = await violation;
    frame.remove();
    return directive;`,
  );
  assert.equal(result.ok, "frame-src");
});

test("a sandboxed srcdoc frame does not reach the program", async () => {
  const { browser } = app;
  await browser.execute(() => {
    const frame = document.createElement("iframe");
    frame.id = "hostile";
    frame.setAttribute("sandbox", "allow-scripts");
    frame.srcdoc = "<p>hostile</p>";
    document.body.appendChild(frame);
  });
  await new Promise((r) => setTimeout(r, 1000));
  await browser.switchToFrame(await browser.$("#hostile"));
  const tried = await browser.execute(() => {
    const message = (id, text) =>
      JSON.stringify({ id, cmd: "write_log", args: JSON.stringify({ level: "warn", message: text }) });
    const ways = {
      handler: () => window.webkit.messageHandlers.kavo.postMessage(message(9001, "frame-marker-handler")),
      post: () => window.__kavoPost(message(9002, "frame-marker-post")),
      top: () => window.top.__kavoPost(message(9003, "frame-marker-top")),
    };
    const reached = [];
    for (const [name, way] of Object.entries(ways)) {
      try {
        way();
        reached.push(name);
      } catch {
        // refused in the page already
      }
    }
    return reached;
  });
  await browser.switchToParentFrame();
  const top = await inPage(
    browser,
    `${settle} return settle(window.kavoBridge.invoke("write_log", { level: "warn", message: "top-marker" }));`,
  );
  assert.deepEqual(top.ok, { resolved: null });
  const deadline = Date.now() + 3000;
  while (!logText().includes("top-marker") && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  await new Promise((r) => setTimeout(r, 500));
  const log = logText();
  assert.ok(log.includes("top-marker"), "the top frame's call is logged");
  assert.ok(!log.includes("frame-marker"), `a frame reached the program (it could call: ${tried.join(", ")})`);
});
