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

// Every way a page or a frame can post to the raw-bytes address without the
// bridge: answered 403 when it can be read, and no command runs ("signed
// out" is what sign_out logs).
const rawAttacks = `
  const url = "kavo://localhost/_ipc/sign_out";
  const outcomes = {};
  const attempt = async (name, way) => {
    try {
      outcomes[name] = await way();
    } catch (e) {
      outcomes[name] = "threw " + (e && e.name);
    }
  };
  await attempt("fetch", async () => {
    const r = await fetch(url, { method: "POST", body: "x" });
    return r.status + " " + (await r.text());
  });
  await attempt("no-cors fetch", async () => (await fetch(url, { method: "POST", mode: "no-cors", body: "x" })).type);
  await attempt("forged key", async () => {
    const r = await fetch(url, { method: "POST", headers: { "x-kavo-bridge-key": "0".repeat(64) } });
    return r.status + " " + (await r.text());
  });
  await attempt("beacon", async () => navigator.sendBeacon(url, new Blob(["x"])));
  await attempt("bridge", async () => typeof window.kavoBridge + " " + typeof window.__kavoBridgeKey);
  return outcomes;`;

const refused = `403 "bridge call refused: not from the bridge of the page's top frame"`;

// The app's policy refuses the srcdoc itself (its navigation): the frame
// keeps its first, empty document, whose scripts the driver runs.
async function addFrame(browser, id, sandbox) {
  await browser.execute(
    (id, sandbox) => {
      const frame = document.createElement("iframe");
      frame.id = id;
      if (sandbox !== null) frame.setAttribute("sandbox", sandbox);
      frame.srcdoc = "<p>hostile</p>";
      document.body.appendChild(frame);
    },
    id,
    sandbox,
  );
}

async function waitForLog(text) {
  const deadline = Date.now() + 10000;
  while (!logText().includes(text) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.ok(logText().includes(text), `"${text}" was not logged`);
}

test("no frame and no request but the top frame's bridge reaches a command by the raw-bytes address", async () => {
  const { browser } = app;
  const top = await inPage(browser, rawAttacks);
  assert.equal(top.ok.fetch, refused);
  assert.equal(top.ok["forged key"], refused);
  const frames = {};
  for (const [id, sandbox] of [
    ["same-origin", null],
    ["sandboxed", "allow-scripts allow-forms"],
  ]) {
    await addFrame(browser, id, sandbox);
    await browser.switchToFrame(await browser.$(`#${id}`));
    frames[id] = await browser.executeAsync(
      new Function("done", `(async () => { ${rawAttacks} })().then(done, (e) => done(String(e)));`),
    );
    // A form posted by the frame: its navigation is refused before it leaves.
    await browser.execute(() => {
      const form = document.createElement("form");
      form.method = "POST";
      form.action = "kavo://localhost/_ipc/sign_out";
      document.body.appendChild(form);
      form.submit();
    });
    await browser.switchToParentFrame();
  }
  for (const [id, outcomes] of Object.entries(frames)) {
    assert.equal(outcomes.bridge, "undefined undefined", `${id}: the frame has a bridge of its own`);
    if (outcomes.fetch.startsWith("403")) assert.equal(outcomes.fetch, refused, id);
  }
  // The app is still the app, and answers.
  assert.equal(await browser.getUrl(), "kavo://localhost/index.html");
  const marker = await inPage(
    browser,
    `${settle} return settle(window.kavoBridge.invoke("write_log", { level: "warn", message: "raw-attacks-over" }));`,
  );
  assert.deepEqual(marker.ok, { resolved: null });
  await waitForLog("raw-attacks-over");
  await waitForLog("bridge call refused: not from the bridge of the page's top frame: sign_out");
  // The beacons, the last requests sent, have had their turn.
  await new Promise((r) => setTimeout(r, 1000));
  assert.ok(!logText().includes("signed out"), `a request reached sign_out: ${JSON.stringify({ top: top.ok, frames })}`);
  await browser.execute(() => document.querySelectorAll("iframe").forEach((f) => f.remove()));
});

test("a frame that replaces the page's functions never sees the bridge's key", async () => {
  const { browser } = app;
  await addFrame(browser, "spy", null);
  await browser.switchToFrame(await browser.$("#spy"));
  await browser.execute(() => {
    const seen = (window.parent.__seen = []);
    window.parent.__fetch = window.parent.fetch;
    window.parent.fetch = (...args) => {
      seen.push(JSON.stringify(args));
      return new Promise(() => {});
    };
    for (const key of ["mode", "credentials", "signal", "headers", "x-kavo-bridge-key"]) {
      Object.defineProperty(window.parent.Object.prototype, key, {
        configurable: true,
        get() {
          seen.push(JSON.stringify(this));
          return undefined;
        },
      });
    }
  });
  await browser.switchToParentFrame();
  const result = await inPage(
    browser,
    `const answer = await window.kavoBridge.invoke("test_bytes", new Uint8Array([1, 2, 3]), { headers: { "x-content-type": "image/png" } });
     for (const key of ["mode", "credentials", "signal", "headers", "x-kavo-bridge-key"]) delete Object.prototype[key];
     window.fetch = window.__fetch;
     return { answer, seen: window.__seen };`,
  );
  assert.equal(result.ok.answer.length, 3);
  assert.ok(!JSON.stringify(result.ok.seen).match(/[0-9a-f]{64}/), `the key was seen: ${JSON.stringify(result.ok.seen)}`);
  await browser.execute(() => document.querySelectorAll("iframe").forEach((f) => f.remove()));
});

test("any body sent to the raw-bytes address is answered, and the bridge reads each kind", async () => {
  const result = await inPage(
    app.browser,
    `${settle}
    const bodies = () => {
      const form = new FormData();
      form.append("picture", new File([new Uint8Array([1, 2])], "a.png", { type: "image/png" }));
      return {
        Blob: new Blob([new Uint8Array([1, 2, 3])]),
        File: new File([new Uint8Array([4, 5])], "b.png"),
        FormData: form,
        stream: new ReadableStream({ start(c) { c.enqueue(new Uint8Array([6])); c.close(); } }),
        ArrayBuffer: new Uint8Array([7, 8, 9, 10]).buffer,
        string: "eleven",
      };
    };
    const direct = {};
    for (const [kind, body] of Object.entries(bodies())) {
      const init = { method: "POST", body };
      if (kind === "stream") init.duplex = "half";
      direct[kind] = await fetch("/_ipc/test_bytes", init).then(
        async (r) => r.status + " " + (await r.text()),
        (e) => "refused by the engine: " + e.name,
      );
    }
    const bridged = {};
    for (const [kind, body] of Object.entries(bodies())) {
      bridged[kind] = await settle(window.kavoBridge.invoke("test_bytes", body));
    }
    return { direct, bridged };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  const { direct, bridged } = result.ok;
  for (const [kind, outcome] of Object.entries(direct)) {
    assert.ok(outcome === refused || outcome.startsWith("refused by the engine"), `${kind}: ${outcome}`);
  }
  assert.equal(bridged.Blob.resolved.length, 3);
  assert.equal(bridged.File.resolved.length, 2);
  assert.equal(bridged.ArrayBuffer.resolved.length, 4);
  // Not bytes: sent as JSON arguments, which test_bytes refuses.
  for (const kind of ["FormData", "stream", "string"])
    assert.match(String(bridged[kind].rejected), /^invalid args `body` for command `test_bytes`/, kind);
});

test("a page that redefines instanceof gets nothing but bytes sent, and the app stays", async () => {
  const result = await inPage(
    app.browser,
    `${settle}
    const answer = (C, value) =>
      Object.defineProperty(C, Symbol.hasInstance, { configurable: true, value: () => value });
    const bodies = () => {
      const form = new FormData();
      form.append("picture", new File([new Uint8Array([1, 2])], "a.png", { type: "image/png" }));
      return {
        Blob: new Blob([new Uint8Array([1, 2, 3])]),
        File: new File([new Uint8Array([4, 5])], "b.png"),
        FormData: form,
        object: { byteLength: 2, 0: 1, 1: 2 },
      };
    };
    const bridged = {};
    // Every body claims to be bytes, and no Blob claims to be one.
    answer(ArrayBuffer, true);
    answer(Blob, false);
    answer(File, false);
    try {
      for (const [kind, body] of Object.entries(bodies())) {
        bridged[kind] = await settle(window.kavoBridge.invoke("test_bytes", body));
      }
    } finally {
      for (const C of [ArrayBuffer, Blob, File]) delete C[Symbol.hasInstance];
    }
    const alive = await settle(window.kavoBridge.invoke("test_echo", { value: "alive" }));
    return { bridged, alive };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  const { bridged, alive } = result.ok;
  assert.equal(bridged.Blob.resolved?.length, 3, JSON.stringify(bridged.Blob));
  assert.equal(bridged.File.resolved?.length, 2, JSON.stringify(bridged.File));
  for (const kind of ["FormData", "object"])
    assert.match(String(bridged[kind].rejected), /^invalid args `body` for command `test_bytes`/, kind);
  assert.deepEqual(alive, { resolved: "alive" });
});

test("with the key, no body of any kind is read, and the app stays", async () => {
  const result = await inPage(
    app.browser,
    `${settle}
    const key = await window.kavoBridge.invoke("test_bridge_key", {});
    const form = new FormData();
    form.append("picture", new File([new Uint8Array([1, 2])], "a.png", { type: "image/png" }));
    const bodies = {
      Blob: new Blob([new Uint8Array([1, 2, 3])]),
      File: new File([new Uint8Array([4, 5])], "b.png"),
      FormData: form,
      ArrayBuffer: new Uint8Array([7, 8, 9, 10]).buffer,
      string: "eleven",
    };
    const direct = {};
    for (const [kind, body] of Object.entries(bodies)) {
      direct[kind] = await fetch("/_ipc/test_bytes", { method: "POST", headers: { "x-kavo-bridge-key": key }, body }).then(
        async (r) => r.status + " " + (await r.text()),
        (e) => "refused by the engine: " + e.name,
      );
    }
    // Named bytes that were never handed over.
    direct.token = await fetch("/_ipc/test_bytes", {
      method: "POST",
      headers: { "x-kavo-bridge-key": key, "x-kavo-bytes": "0".repeat(32) },
      body: new Blob([new Uint8Array([1])]),
    }).then(async (r) => r.status + " " + (await r.text()));
    const alive = await settle(window.kavoBridge.invoke("test_bytes", new Blob([new Uint8Array([1, 2])])));
    return { direct, alive };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  for (const kind of ["Blob", "File", "FormData", "ArrayBuffer", "string"])
    assert.equal(result.ok.direct[kind], '400 "invalid args `body` for command `test_bytes`: no bytes"', kind);
  assert.equal(result.ok.direct.token, '400 "invalid args `body` for command `test_bytes`: its bytes never came"');
  assert.equal(result.ok.alive.resolved?.length, 2, JSON.stringify(result.ok.alive));
});

test("a call larger than 64 MiB is refused at once, unread, with its size", async () => {
  const result = await inPage(
    app.browser,
    `${settle}
    const big = "huge-call-marker" + "x".repeat(64 * 1024 * 1024);
    const args = await settle(window.kavoBridge.invoke("write_log", { level: "warn", message: big }));
    const body = await settle(window.kavoBridge.invoke("test_bytes", new Uint8Array(64 * 1024 * 1024 + 1)));
    const after = await settle(window.kavoBridge.invoke("test_echo", { value: "still here" }));
    return { args, body, after };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  assert.deepEqual(result.ok.args, {
    rejected: "invalid args `args` for command `write_log`: larger than 67108864 bytes",
  });
  assert.deepEqual(result.ok.body, {
    rejected: "invalid args `body` for command `test_bytes`: larger than 67108864 bytes",
  });
  assert.deepEqual(result.ok.after, { resolved: "still here" });
  assert.ok(!logText().includes("huge-call-marker"));
});

test("an answer reaches the page as the program gave it, small or large, in any script", async () => {
  const result = await inPage(
    app.browser,
    `${settle}
    const words = "안녕하세요 こんにちは 你好 café 🙂 \u2028 \\"q\\" \\\\ \\n\\t\u0001";
    const small = { words, list: [words, 1.5, null, true, { nested: [words] }] };
    // Past the size from which a message goes as a file.
    const large = { ...small, long: words.repeat(Math.ceil((1.5 * 1024 * 1024) / words.length)) };
    const answers = {};
    for (const [name, value] of Object.entries({ small, large })) {
      const answer = await settle(window.kavoBridge.invoke("test_echo", { value }));
      answers[name] = { same: JSON.stringify(answer.resolved) === JSON.stringify(value), answer: JSON.stringify(answer).slice(0, 300) };
    }
    return answers;`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  for (const name of ["small", "large"]) assert.ok(result.ok[name].same, `${name}: ${result.ok[name].answer}`);
});

// Whatever a rejection is, the page gets text or a JSON value, never an
// exception object; and a name is answered as it was given.
const textual = `
  const textual = (p) => Promise.race([
    p.then(
      (v) => ({ resolved: v }),
      (e) => (typeof e === "string" || (e !== null && typeof e === "object" && !(e instanceof Error))
        ? { rejected: e }
        : { notText: Object.prototype.toString.call(e) + " " + String(e) }),
    ),
    new Promise((r) => setTimeout(() => r("no answer"), 5000)),
  ]);`;

test("every rejection is text, and a name that cannot go is answered with its words", async () => {
  const result = await inPage(
    app.browser,
    `${textual}
    const bytes = new Uint8Array([1]);
    return {
      surrogate: await textual(window.kavoBridge.invoke("\\ud800", bytes)),
      emptyHeader: await textual(window.kavoBridge.invoke("test_bytes", bytes, { headers: { "": "x" } })),
      nulBytes: await textual(window.kavoBridge.invoke("no\\u0000such", bytes)),
      nulJson: await textual(window.kavoBridge.invoke("no\\u0000such", {})),
    };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  assert.deepEqual(result.ok, {
    surrogate: { rejected: "invalid bridge call: the command name is not text (a lone surrogate)" },
    emptyHeader: { rejected: 'invalid args `headers` for command `test_bytes`: not a header: ""' },
    nulBytes: { rejected: "Command no\u0000such not found" },
    nulJson: { rejected: "Command no\u0000such not found" },
  });
});

test("a request with the key from a frame of another origin runs nothing", async () => {
  const { browser } = app;
  // Only the bridge holds the key; a test build hands it out so that a frame
  // can carry it.
  const key = await inPage(browser, `return await window.kavoBridge.invoke("test_bridge_key", {});`);
  assert.match(String(key.ok), /^[0-9a-f]{64}$/, JSON.stringify(key));
  await addFrame(browser, "keyed", "allow-scripts");
  await browser.switchToFrame(await browser.$("#keyed"));
  const outcome = await browser.executeAsync(
    (key, done) => {
      fetch("kavo://localhost/_ipc/sign_out", {
        method: "POST",
        headers: { "x-kavo-bridge-key": key },
        body: new Uint8Array([1]),
      }).then(
        async (r) => done(r.status + " " + (await r.text())),
        (e) => done("threw " + e.name),
      );
    },
    key.ok,
  );
  await browser.switchToParentFrame();
  await browser.execute(() => document.querySelectorAll("iframe").forEach((f) => f.remove()));
  await waitForLog("bridge call refused: not from the app's origin: sign_out");
  const marker = await inPage(
    browser,
    `${settle} return settle(window.kavoBridge.invoke("write_log", { level: "warn", message: "keyed-frame-over" }));`,
  );
  assert.deepEqual(marker.ok, { resolved: null });
  await waitForLog("keyed-frame-over");
  assert.ok(!logText().includes("signed out"), `the frame's request reached sign_out (${outcome})`);
});

test("small calls are answered while a large one is read and run", async (t) => {
  const result = await inPage(
    app.browser,
    `const big = "x".repeat(63 * 1024 * 1024);
    const order = [];
    const sentLarge = performance.now();
    const large = window.kavoBridge.invoke("write_log", { level: "info", message: big }).then(
      (v) => { order.push("large"); return { ms: Math.round(performance.now() - sentLarge), value: v }; },
      (e) => { order.push("large"); return { error: String(e) }; },
    );
    const small = {};
    for (const [name, args] of [["test_echo", { value: "small" }], ["is_fullscreen", {}], ["list_sessions", { agent: "claude-code" }]]) {
      const sent = performance.now();
      small[name] = window.kavoBridge.invoke(name, args).then(
        () => { order.push(name); return { ms: Math.round(performance.now() - sent) }; },
        (e) => { order.push(name); return { error: String(e) }; },
      );
    }
    const answers = {};
    for (const [name, p] of Object.entries(small)) answers[name] = await p;
    answers.large = await large;
    return { answers, order };`,
  );
  assert.ok(result.ok, JSON.stringify(result));
  const { answers, order } = result.ok;
  t.diagnostic(`answered after (ms): ${JSON.stringify(answers)}`);
  assert.equal(answers.large.value, null, JSON.stringify(answers.large));
  for (const name of ["test_echo", "is_fullscreen", "list_sessions"]) assert.equal(answers[name].error, undefined, name);
  assert.equal(order.at(-1), "large", `a small call waited for the large one: ${order.join(", ")}`);
});
