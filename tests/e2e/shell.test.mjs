import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp, inPage } from "./harness.mjs";

let app;
before(async () => {
  app = await launchApp();
  await app.browser.url("kavo://localhost/index.html");
});
after(async () => app && (await app.close()));

test("the page loads from the app with its mount point and the bridge", async () => {
  const { browser } = app;
  assert.equal(await browser.getUrl(), "kavo://localhost/index.html");
  assert.equal(await browser.getTitle(), "Kavo");
  assert.equal(await browser.execute(() => document.getElementById("root") !== null), true);
  assert.equal(await browser.execute(() => typeof window.kavoBridge?.invoke), "function");
});

test("the policy refuses an inline script and a fetch to the network", async () => {
  const result = await inPage(
    app.browser,
    `
    window.__inlineRan = false;
    const s = document.createElement("script");
    s.textContent = "window.__inlineRan = true";
    document.body.appendChild(s);
    let fetched;
    try { await fetch("http://127.0.0.1:9/"); fetched = "fetched"; } catch (e) { fetched = "refused"; }
    return { inline: window.__inlineRan, fetched };
  `,
  );
  assert.deepEqual(result.ok, { inline: false, fetched: "refused" });
});

test("a data: image shows and a remote one does not", async () => {
  const result = await inPage(
    app.browser,
    `
    const load = (src) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve("loaded");
      img.onerror = () => resolve("blocked");
      img.src = src;
    });
    const pixel = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    return { data: await load(pixel), remote: await load("http://127.0.0.1:9/x.png") };
  `,
  );
  assert.deepEqual(result.ok, { data: "loaded", remote: "blocked" });
});

test("a navigation to an https address is refused", async () => {
  const { browser } = app;
  await browser.execute(() => {
    window.location.href = "https://example.com/";
  });
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(await browser.getUrl(), "kavo://localhost/index.html");
});

test("a missing asset answers 404 and an unknown path the entry page", async () => {
  const result = await inPage(
    app.browser,
    `
    const missing = await fetch("/assets/missing.js");
    const page = await fetch("/some/where");
    return { missing: missing.status, page: page.status, type: page.headers.get("content-type"),
             policy: page.headers.get("content-security-policy"), icon: (await fetch("/kavo-icon.svg")).headers.get("content-type") };
  `,
  );
  assert.ok(result.ok, JSON.stringify(result));
  assert.equal(result.ok.missing, 404);
  assert.equal(result.ok.page, 200);
  assert.match(result.ok.type, /^text\/html/);
  assert.match(result.ok.policy, /^default-src 'self'/);
  assert.match(result.ok.icon, /^image\/svg\+xml/);
});

test("an unknown command rejects with the shell's text", async () => {
  const result = await inPage(app.browser, `return await window.kavoBridge.invoke("no_such_command", {});`);
  assert.equal(result.rejected, "Command no_such_command not found");
});

test("arguments are checked before the body runs", async () => {
  const result = await inPage(app.browser, `return await window.kavoBridge.invoke("test_echo", {});`);
  assert.equal(result.rejected, "invalid args `value` for command `test_echo`: command test_echo missing required key value");
  const echoed = await inPage(app.browser, `return await window.kavoBridge.invoke("test_echo", { value: { a: [1, "ü"] } });`);
  assert.deepEqual(echoed.ok, { a: [1, "ü"] });
});

test("a channel's messages arrive in order, before the answer", async () => {
  const result = await inPage(
    app.browser,
    `
    const seen = [];
    const channel = new window.kavoBridge.Channel();
    channel.onmessage = (m) => seen.push(m);
    const answer = await window.kavoBridge.invoke("test_channel", { count: 200, onMessage: channel });
    return { answer, count: seen.length, ordered: seen.every((v, i) => v === i) };
  `,
  );
  assert.deepEqual(result.ok, { answer: "done", count: 200, ordered: true });
});

test("an event reaches the page", async () => {
  const result = await inPage(
    app.browser,
    `
    const got = new Promise((resolve) => {
      const unlisten = window.kavoBridge.listen("incoming-text", (p) => { unlisten(); resolve(p); });
    });
    await window.kavoBridge.invoke("test_emit", { event: "incoming-text", payload: { text: "hello\\nworld" } });
    return await got;
  `,
  );
  assert.deepEqual(result.ok, { text: "hello\nworld" });
});

test("a 32 MiB raw body arrives intact", async () => {
  const result = await inPage(
    app.browser,
    `
    const size = 32 * 1024 * 1024;
    const bytes = new Uint8Array(size);
    let x = 12345;
    for (let i = 0; i < size; i++) { x = (x * 1103515245 + 12345) >>> 0; bytes[i] = x >>> 24; }
    let h = 0xcbf29ce484222325n;
    const prime = 0x100000001b3n, mask = (1n << 64n) - 1n;
    // Hash a sample on the page side would be slow for 32 MiB with BigInt; hash all of it in chunks of Numbers.
    for (let i = 0; i < size; i++) { h = ((h ^ BigInt(bytes[i])) * prime) & mask; }
    const answer = await window.kavoBridge.invoke("test_bytes", bytes, { headers: { "x-content-type": "image/png" } });
    return { answer, expected: h.toString(16).padStart(16, "0") };
  `,
  );
  assert.ok(result.ok, JSON.stringify(result));
  assert.equal(result.ok.answer.length, 32 * 1024 * 1024);
  assert.equal(result.ok.answer.contentType, "image/png");
  assert.equal(result.ok.answer.fnv1a, result.ok.expected);
});
