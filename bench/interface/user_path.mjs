// The user's own path in the real app: signed in to the stand-in service,
// which translates, with the conversations that following leaves saved (the
// replies of each session with their translations, as the page saves them).
// Beside each figure, in the same run, the same without a saved conversation
// (a session of the same size never opened before, or no saved conversation
// at all), as the other reports of this folder measure it.
//   - a pointer click on a session in the sidebar to its last passage painted
//     (1, 10 and 100 MB sessions), and back to it unchanged after another;
//   - the "Claude" tab back to a translated conversation (10,000 entries;
//     the 100 MB session) and leaving it for a small session;
//   - a reply a second appended to the followed session, with its
//     translation: the page's pauses, a keystroke to its paint, the calls
//     answered meanwhile, the bytes the app wrote and when its saves landed;
//   - start-up with ten saved conversations of 3,600 translated replies, and
//     with one long saved conversation whose session record is gone.
//   node user_path.mjs APP   (under a display and a session bus; the stand-in
//   from KAVO_STANDIN at the build's KAVO_SERVICE_URL)
import { execFileSync } from "node:child_process";
import { appendFileSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage, privateHome, startStandin } from "../../tests/e2e/harness.mjs";
import { claudeProject, writeSettings } from "../../tests/e2e/agent_sessions.mjs";
import { conversationSession } from "./conversation_session.mjs";
import { writeLongSession } from "./long_session.mjs";
import { appPid, processTree } from "./processes.mjs";
import { writeSmallSession } from "./small_session.mjs";

const RUNS = Number(process.env.KAVO_BENCH_RUNS || 3);
const SIZES = (process.env.KAVO_BENCH_SIZES || "1,10,100").split(",").map(Number);
const APPEND_SECONDS = Number(process.env.KAVO_BENCH_APPEND_SECONDS || 60);
const PARTS = (process.env.KAVO_BENCH_PARTS || "click,tab,append,startup,startup_long,whole_save").split(",");
const email = "mina@example.com";
const password = "correct horse";
const smallId = "0a1b2c3d-4e5f-4a6b-8c7d-6e5f4a3b2c1d";
const tenThousandId = "4d3c2b1a-0f9e-4d8c-b7a6-958473625140";
const savedId = (mb) => `5b6c7d8e-9f0a-4b1c-8d2e-${String(mb).padStart(6, "0")}000001`;
const conversationOf = (id) => `claude-code-${id}`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => (values.length ? `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}` : "none");
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
const wall = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The plain words that start the last line of a session's last reply.
function lastWords(path) {
  const lines = readFileSync(path, "utf8").trimEnd().split("\n");
  const text = JSON.parse(lines.at(-1)).message.content.at(-1).text;
  return text.split("\n").at(-1).split(":")[0];
}

function kavoWindow(env) {
  const found = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Kavo$"], { env, encoding: "utf8" });
  return found.split("\n").filter(Boolean)[0];
}

// Bytes the app and its WebKit processes have written to storage so far.
function writtenBytes(appProgram) {
  let sum = 0;
  for (const pid of processTree(appPid(appProgram))) {
    try {
      sum += Number(/^write_bytes: (\d+)/m.exec(readFileSync(`/proc/${pid}/io`, "utf8"))[1]);
    } catch {
      // gone meanwhile
    }
  }
  return sum;
}

// The newest change of the saved files of a conversation (its file and what
// lies beside it under its name), in epoch milliseconds.
function savedChange(dataHome, conversationId) {
  const folder = join(dataHome, "app.kavo.desktop", "conversations");
  let newest = 0;
  try {
    for (const name of readdirSync(folder)) {
      if (!name.startsWith(conversationId + ".")) continue;
      newest = Math.max(newest, statSync(join(folder, name)).mtimeMs);
    }
  } catch {
    // none yet
  }
  return newest;
}

// A saved conversation as the page keeps a followed session: each reply the
// session asks to translate, with its translation (the stand-in's marked text).
const saveTranslatedScript = (agent, id) => `
  const update = await window.kavoBridge.invoke("open_session", { agent: "${agent}", id: "${id}" });
  const now = new Date().toISOString();
  const messages = update.entries
    .filter((e) => e.role === "ai" && e.translate && !e.extra)
    .map((e) => ({ id: crypto.randomUUID(), role: "ai", original: e.text, translation: "[en→ko] " + e.text, date: now, source: e.key }));
  await window.kavoBridge.invoke("save_conversation", { conversation: {
    id: update.conversationId, title: update.session.title, updated: now, messages, session: update.session } });
  return messages.length;`;

// Watches the page's frames from before a click: the first frame whose
// callbacks find the words in the list, scrolled to its bottom, draws them;
// the figure ends two frames later, so that they are painted.
const watch = (words) => `
  const shows = () => {
    const list = document.querySelector("[data-conversation-list]");
    return list && list.textContent.includes(${JSON.stringify(words)}) && list.scrollHeight - list.scrollTop - list.clientHeight < 60;
  };
  window.__bench.painted = null;
  let framesLeft = null;
  const tick = () => {
    if (framesLeft === null && window.__bench.clicked !== null && shows()) framesLeft = 2;
    else if (framesLeft !== null && --framesLeft === 0) {
      window.__bench.painted = performance.now();
      return;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);`;

async function clickUntilShown(browser, env, selector, words) {
  const at = await inPage(
    browser,
    `const item = document.querySelector(${JSON.stringify(selector)});
     if (!item) throw new Error("nothing at ${selector.replaceAll('"', "'")}");
     item.scrollIntoView({ block: "nearest" });
     const r = item.getBoundingClientRect();
     window.__bench = window.__bench ?? {};
     window.__bench.clicked = null;
     document.addEventListener("pointerdown", () => { window.__bench.clicked ??= performance.now(); }, { capture: true, once: true });
     ${watch(words)}
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
  );
  if (!at.ok) throw new Error(JSON.stringify(at));
  execFileSync("xdotool", ["mousemove", "--window", kavoWindow(env), String(at.ok.x), String(at.ok.y), "click", "1"], { env });
  const result = await inPage(
    browser,
    `const deadline = performance.now() + 80000;
     while (window.__bench.painted === null) {
       if (performance.now() > deadline) {
         const list = document.querySelector("[data-conversation-list]");
         throw new Error("not painted: " + JSON.stringify({ clicked: window.__bench.clicked, words: ${JSON.stringify(words)},
           end: list?.textContent.slice(-300), gap: list && list.scrollHeight - list.scrollTop - list.clientHeight,
           id: window.kavoStores.conversation.getState().id }));
       }
       await new Promise((r) => setTimeout(r, 20));
     }
     return window.__bench.painted - window.__bench.clicked;`,
  );
  if (typeof result.ok !== "number") throw new Error(JSON.stringify(result));
  return result.ok;
}

const sessionItem = (id) => `[data-conversation="${conversationOf(id)}"] button`;
const tab = (name) => `[data-sidebar] [role="tab"]:nth-child(${name === "claude" ? 1 : 2})`;

async function startApp({ signedIn, prepare, home }) {
  const app = await launchApp({ prepare, home });
  const { browser } = app;
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeout: 60000 });
  if (signedIn) {
    const signed = await inPage(browser, `return await window.kavoBridge.invoke("sign_in_with_password", { email: "${email}", password: "${password}" });`);
    if (!signed.ok) throw new Error(JSON.stringify(signed));
    await inPage(browser, `await window.kavoStores.app.getState().refreshAccount();`);
  }
  return app;
}

const waitListed = (browser, n) =>
  browser.waitUntil(() => browser.execute((count) => window.kavoStores.conversation.getState().listed.length >= count, n), { timeout: 60000 });

// Clicks on sessions of each size, each from the small session: on the user's
// path the session's saved conversation, beside the same clicks on the same
// sessions with nothing saved (signed out, so that nothing is translated).
async function clicks(signedIn) {
  const app = await startApp({
    signedIn,
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
      const project = claudeProject(home);
      let k = 0;
      for (const mb of SIZES) {
        const id = savedId(mb);
        const file = join(project, `${id}.jsonl`);
        writeLongSession(file, id, mb, 1 + k);
        const then = new Date(Date.now() - (k += 1) * 60_000 - 60_000);
        utimesSync(file, then, then);
      }
      writeSmallSession(join(project, `${smallId}.jsonl`), smallId);
    },
  });
  const { browser } = app;
  const env = { ...process.env, ...app.home.env };
  const project = join(app.home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop");
  const figures = {};
  try {
    await waitListed(browser, SIZES.length + 1);
    if (signedIn) {
      for (const mb of SIZES) {
        const saved = await inPage(browser, saveTranslatedScript("claude-code", savedId(mb)));
        if (!saved.ok) throw new Error(JSON.stringify(saved));
        figures[`saved_${mb}`] = saved.ok;
      }
      // Listing waits for the saves to be written: none is still going to
      // disk under the first click.
      await inPage(browser, `await window.kavoBridge.invoke("list_conversations");`);
      await inPage(browser, `await window.kavoBridge.invoke("open_session", { agent: "claude-code", id: "${smallId}" });`);
    }
    const smallWords = "The small session ends here.";
    const reference = [];
    for (let run = 0; run < RUNS; run++) {
      await clickUntilShown(browser, env, sessionItem(smallId), smallWords);
      reference.push(await clickUntilShown(browser, env, sessionItem(smallId), smallWords));
    }
    figures.reference = reference;
    for (const mb of SIZES) {
      const painted = [];
      const back = [];
      for (let run = 0; run < RUNS; run++) {
        const id = savedId(mb);
        const file = join(project, `${id}.jsonl`);
        const words = lastWords(file);
        await clickUntilShown(browser, env, sessionItem(smallId), smallWords);
        // Touched (a second later, still older than the small session): read
        // whole; the program keeps nothing of it that would stand.
        const touched = new Date(statSync(file).mtimeMs + 1000);
        utimesSync(file, touched, touched);
        painted.push(await clickUntilShown(browser, env, sessionItem(id), words));
        // Back to it unchanged after the small session: answered from what the
        // program kept of it.
        await clickUntilShown(browser, env, sessionItem(smallId), smallWords);
        back.push(await clickUntilShown(browser, env, sessionItem(id), words));
      }
      figures[mb] = painted;
      figures[`back_${mb}`] = back;
    }
  } finally {
    await app.close();
  }
  return figures;
}

// A Codex session, so that the Codex tab has one to show.
function writeCodexSession(home) {
  const day = join(home.env.CODEX_HOME, "sessions", "2025", "10", "03");
  mkdirSync(day, { recursive: true });
  const id = "0199a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  const at = new Date(Date.now() - 3 * 3600_000).toISOString();
  const lines = [
    { timestamp: at, type: "session_meta", payload: { id, timestamp: at, cwd: "/home/mina/work/shop", originator: "codex_cli_rs", cli_version: "0.44.0" } },
    { timestamp: at, type: "response_item", payload: { type: "message", role: "user", content: [{ type: "input_text", text: "Find the slow query." }] } },
    { timestamp: at, type: "response_item", payload: { type: "message", role: "assistant", content: [{ type: "output_text", text: "The Codex session ends here." }] } },
  ];
  const file = join(day, `rollout-2025-10-03T09-00-00-${id}.jsonl`);
  writeFileSync(file, lines.map((l) => JSON.stringify(l)).join("\n") + "\n");
  const then = new Date(Date.now() - 3 * 3600_000);
  utimesSync(file, then, then);
}

// The Claude tab back to a translated conversation (the newest of the tab),
// from the Codex tab; then leaving it for the small session. Signed in, saved,
// or (for the figure beside it) nothing saved.
async function tabs(signedIn) {
  const targets = [
    ["10k", tenThousandId, "Nothing else depends on it."],
    ["100mb", savedId(100), null],
  ];
  const app = await startApp({
    signedIn,
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
      const project = claudeProject(home);
      writeFileSync(join(project, `${tenThousandId}.jsonl`), conversationSession(tenThousandId, 10_000));
      writeLongSession(join(project, `${savedId(100)}.jsonl`), savedId(100), 100, 7);
      for (const id of [tenThousandId, savedId(100)]) {
        const then = new Date(Date.now() - 2 * 3600_000);
        utimesSync(join(project, `${id}.jsonl`), then, then);
      }
      writeSmallSession(join(project, `${smallId}.jsonl`), smallId);
      writeCodexSession(home);
    },
  });
  const { browser } = app;
  const env = { ...process.env, ...app.home.env };
  const project = join(app.home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop");
  const figures = {};
  try {
    await waitListed(browser, 3);
    if (signedIn) {
      for (const [, id] of targets) {
        const saved = await inPage(browser, saveTranslatedScript("claude-code", id));
        if (!saved.ok) throw new Error(JSON.stringify(saved));
      }
      await inPage(browser, `await window.kavoBridge.invoke("open_session", { agent: "claude-code", id: "${smallId}" });`);
    }
    const smallWords = "The small session ends here.";
    for (const [name, id, words] of targets) {
      const last = words ?? lastWords(join(project, `${id}.jsonl`));
      const back = [];
      const leave = [];
      for (let run = 0; run < RUNS; run++) {
        // The target is the tab's newest session.
        const now = new Date();
        utimesSync(join(project, `${id}.jsonl`), now, now);
        await inPage(browser, `await window.kavoStores.conversation.getState().refreshSessions();`);
        await browser.waitUntil(
          () => browser.execute((cid) => window.kavoStores.conversation.getState().listed[0]?.conversationId === cid, conversationOf(id)),
          { timeout: 30000 },
        );
        await clickUntilShown(browser, env, tab("codex"), "The Codex session ends here.");
        back.push(await clickUntilShown(browser, env, tab("claude"), last));
        leave.push(await clickUntilShown(browser, env, sessionItem(smallId), smallWords));
        // Older again, so that the small session stays the newest.
        const then = new Date(Date.now() - 2 * 3600_000);
        utimesSync(join(project, `${id}.jsonl`), then, then);
        await inPage(browser, `await window.kavoStores.conversation.getState().refreshSessions();`);
      }
      figures[name] = { back, leave };
    }
  } finally {
    await app.close();
  }
  return figures;
}

function replyLine(sessionId, n, text) {
  return (
    JSON.stringify({
      parentUuid: null, isSidechain: false, userType: "external", cwd: "/home/mina/work/shop", sessionId, version: "2.0.14",
      entrypoint: "cli", uuid: `appended-${n}`, timestamp: new Date().toISOString(), type: "assistant",
      message: { id: `appended-m-${n}`, type: "message", role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text }], stop_reason: "end_turn", stop_sequence: null },
    }) + "\n"
  );
}

// A reply a second on the followed, translated session, for APPEND_SECONDS.
async function appends(name, id, writeSession, withSaved = true) {
  const app = await startApp({
    signedIn: true,
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
      const project = claudeProject(home);
      writeSession(join(project, `${id}.jsonl`));
    },
  });
  const { browser } = app;
  const env = { ...process.env, ...app.home.env };
  const file = join(app.home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop", `${id}.jsonl`);
  const program = process.argv[2];
  try {
    // Without: the session never followed before (its newest replies are
    // translated as they come, and saved).
    const saved = withSaved ? await inPage(browser, saveTranslatedScript("claude-code", id)) : { ok: 0 };
    if (!saved.ok && saved.ok !== 0) throw new Error(JSON.stringify(saved));
    // Shown and followed, as the user reads it.
    await inPage(browser, `await window.kavoStores.conversation.getState().startNew();`);
    await inPage(browser, `await window.kavoStores.conversation.getState().open("${conversationOf(id)}");`);
    await browser.waitUntil(() => browser.execute((cid) => window.kavoStores.conversation.getState().id === cid, conversationOf(id)), { timeout: 60000 });
    await sleep(3000);
    // The page's pauses (a frame later than 50 ms), keystrokes to their paint,
    // and the answers of calls made meanwhile.
    await inPage(
      browser,
      `window.__load = { gaps: [], keys: [], calls: [], heard: [], painted: new Map(), translated: new Map() };
       let last = performance.now();
       const beat = () => {
         const now = performance.now();
         if (now - last > 50) window.__load.gaps.push(now - last);
         last = now;
         if (window.__load) requestAnimationFrame(beat);
       };
       requestAnimationFrame(beat);
       const box = document.querySelector("textarea[data-message-box]");
       box.focus();
       box.addEventListener("input", () => {
         const at = performance.timeOrigin + performance.now();
         requestAnimationFrame(() => requestAnimationFrame(() => window.__load.keys.push({ at, painted: performance.timeOrigin + performance.now() })));
       });
       const list = document.querySelector("[data-conversation-list]");
       new MutationObserver(() => {
         const text = list.textContent;
         for (const n of window.__load.heard) {
           const reply = "Appended reply " + n + ":";
           if (!window.__load.painted.has(n) && text.includes(reply)) {
             const seen = performance.timeOrigin + performance.now();
             requestAnimationFrame(() => requestAnimationFrame(() => window.__load.painted.set(n, [seen, performance.timeOrigin + performance.now()])));
           }
           if (!window.__load.translated.has(n) && text.includes("[en→ko] " + reply)) {
             requestAnimationFrame(() => requestAnimationFrame(() => window.__load.translated.set(n, performance.timeOrigin + performance.now())));
           }
         }
       }).observe(list, { childList: true, subtree: true, characterData: true });
       const calls = ["usage", "copy_text", "list_sessions"];
       let k = 0;
       window.__callTimer = setInterval(async () => {
         const name = calls[k++ % calls.length];
         const args = name === "copy_text" ? { text: "kavo bench" } : name === "list_sessions" ? { agent: "claude-code" } : {};
         const start = performance.now();
         try { await window.kavoBridge.invoke(name, args); } catch {}
         window.__load.calls.push(performance.now() - start);
       }, 1000);
       return true;`,
    );
    const window_ = kavoWindow(env);
    execFileSync("xdotool", ["windowfocus", "--sync", window_], { env });
    await inPage(browser, `document.querySelector("textarea[data-message-box]").focus(); return true;`);
    const before = writtenBytes(program);
    const appended = [];
    const started = wall();
    for (let n = 0; n < APPEND_SECONDS; n++) {
      await browser.execute((k) => window.__load.heard.push(k), n);
      appended.push(wall());
      appendFileSync(file, replyLine(id, n, `Appended reply ${n}: the totals are right now, and the stock is read once per order.`));
      if (n % 2 === 1) execFileSync("xdotool", ["key", "a"], { env });
      const next = started + (n + 1) * 1000;
      await sleep(Math.max(0, next - wall()));
    }
    const lastReply = appended.at(-1);
    // Until every reply and its translation is painted, then until the saved
    // files have been quiet for 10 s (at most 240 s after the last reply).
    // (A build whose saves hold up the calls behind them may take minutes;
    // what is not painted by then is counted as such.)
    const translatedBy = wall() + 180000;
    while (wall() < translatedBy && !(await browser.execute((n) => window.__load.translated.size >= n, APPEND_SECONDS))) await sleep(250);
    const dataHome = app.home.env.XDG_DATA_HOME;
    let landed = savedChange(dataHome, conversationOf(id));
    let quietSince = wall();
    while (wall() - lastReply < 240000 && wall() - quietSince < 10000) {
      await sleep(200);
      const change = savedChange(dataHome, conversationOf(id));
      if (change !== landed) {
        landed = change;
        quietSince = wall();
      }
    }
    const written = writtenBytes(program) - before;
    const seconds = (wall() - started) / 1000;
    const load = await inPage(
      browser,
      `clearInterval(window.__callTimer);
       const l = window.__load;
       window.__load = null;
       return { gaps: l.gaps, keys: l.keys.map((k) => k.painted - k.at), calls: l.calls,
                painted: [...l.painted.entries()], translated: [...l.translated.entries()] };`,
    );
    if (!load.ok) throw new Error(JSON.stringify(load));
    const { gaps, keys, calls, painted, translated } = load.ok;
    const toPaint = painted.map(([n, [, at]]) => at - appended[n]);
    // Not painted within the wait: counted as the wait.
    const toTranslation = appended.map((at, n) => (translated.find(([k]) => k === n)?.[1] ?? translatedBy) - at);
    return {
      name,
      saved: saved.ok,
      blocked: gaps.reduce((s, g) => s + g, 0) / 1000,
      longest: Math.max(0, ...gaps),
      over: gaps.length,
      keys,
      calls,
      toPaint,
      toTranslation,
      written,
      seconds,
      landed: Math.max(0, landed - lastReply) / 1000,
    };
  } finally {
    await app.close();
  }
}

// Start-up with ten sessions whose conversations were followed and saved,
// 3,600 translated replies each (or none saved): the page ready from its
// loading, and a call made as it gets ready answered. The user works in a
// small session, the newest.
// `long`: instead, one saved conversation, the newest, of the 100 MB
// session's 3,644 translated replies, whose session record is gone (the
// agents delete old records): the window shows it at start. Also timed: the
// page showing it, and a call made then, answered.
const startupId = (c) => `6c7d8e9f-0a1b-4c2d-8e3f-${String(c).padStart(12, "0")}`;

async function startups(savedCount, signedIn, long = false) {
  const home = privateHome();
  writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
  const project = claudeProject(home);
  for (let c = 0; c < 10; c++) {
    const file = join(project, `${startupId(c)}.jsonl`);
    if (long && c === 0) writeLongSession(file, startupId(c), 100, 11);
    else writeFileSync(file, conversationSession(startupId(c), 4 * 3600));
    const then = new Date(Date.now() - (c + 2) * 3600_000);
    utimesSync(file, then, then);
  }
  writeSmallSession(join(project, `${smallId}.jsonl`), smallId);
  const rows = [];
  try {
    if (signedIn) {
      // Signed in once, and the sessions' conversations saved as following
      // leaves them; the sign-in is kept for the starts measured.
      const app = await startApp({ signedIn: true, home });
      try {
        for (let c = 0; c < savedCount; c++) {
          const saved = await inPage(app.browser, saveTranslatedScript("claude-code", startupId(c)));
          if (!saved.ok) throw new Error(JSON.stringify(saved));
        }
      } finally {
        await app.close();
      }
      if (long) {
        rmSync(join(project, `${startupId(0)}.jsonl`));
        // Older than the save: following the small session does not take the window.
        const then = new Date(Date.now() - 3600_000);
        utimesSync(join(project, `${smallId}.jsonl`), then, then);
      } else {
        const now = new Date();
        utimesSync(join(project, `${smallId}.jsonl`), now, now);
      }
    }
    const shownId = long ? conversationOf(startupId(0)) : null;
    for (let run = 0; run < RUNS; run++) {
      const app = await launchApp({ home });
      try {
        const { browser } = app;
        // The watch starts with the page: a call made in the frame that
        // finds it ready, timed to its answer.
        await browser.url("kavo://localhost/index.html");
        const seen = await inPage(
          browser,
          `while (!window.kavoStores) await new Promise((r) => setTimeout(r, 5));
           const app = window.kavoStores.app;
           // The moment the page takes the bootstrap answer, and a call made then.
           const seen = await new Promise((resolve) => {
             const call = (ready) => window.kavoBridge.invoke("usage", {}).then(() => resolve({ ready, answered: performance.now() - ready }));
             if (app.getState().ready) return call(performance.now());
             const stop = app.subscribe((s) => {
               if (!s.ready) return;
               stop();
               call(performance.now());
             });
           });
           const shownId = ${JSON.stringify(shownId)};
           {
             // From ready until 2 s after the conversation is in the list (or
             // after ready, with none to show): a call every 100 ms, the
             // slowest answered, and the longest frame.
             const calls = [];
             let longestFrame = 0;
             let last = performance.now();
             let watching = true;
             const beat = () => {
               const now = performance.now();
               longestFrame = Math.max(longestFrame, now - last);
               last = now;
               if (watching) requestAnimationFrame(beat);
             };
             requestAnimationFrame(beat);
             const caller = setInterval(() => {
               const asked = performance.now();
               window.kavoBridge.invoke("usage", {}).then(() => calls.push(performance.now() - asked));
             }, 100);
             const deadline = performance.now() + 120000;
             const shows = () => !shownId || window.kavoStores.conversation.getState().id === shownId &&
               document.querySelector("[data-conversation-list]")?.textContent.includes("[en→ko]");
             while (!shows()) {
               if (performance.now() > deadline) throw new Error("not shown: " + window.kavoStores.conversation.getState().id);
               await new Promise((r) => setTimeout(r, 50));
             }
             seen.shown = performance.now() - seen.ready;
             await new Promise((r) => setTimeout(r, 2000));
             clearInterval(caller);
             watching = false;
             await new Promise((r) => setTimeout(r, 500));
             seen.slowestCall = Math.max(...calls);
             seen.longestFrame = longestFrame;
             seen.elements = document.querySelector("[data-conversation-list]")?.getElementsByTagName("*").length ?? 0;
           }
           return seen;`,
        );
        if (!seen.ok) throw new Error(JSON.stringify(seen));
        rows.push(seen.ok);
      } finally {
        await app.close();
      }
    }
  } finally {
    await home.remove();
  }
  return rows;
}

// The page saving the 100 MB session's conversation whole, as it does for a
// conversation it has sent the program nothing of: shown under a fresh id,
// one message removed. From just before the removal, for
// 3 s: the longest frame; and loads asked 30 ms and 1 s after the save began
// (as a click would), answered. Beside it the same removal saved as the change.
async function wholeSaves() {
  const id = savedId(100);
  const app = await startApp({
    signedIn: true,
    prepare: (home) => {
      writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
      const project = claudeProject(home);
      writeLongSession(join(project, `${id}.jsonl`), id, 100, 5);
      writeSmallSession(join(project, `${smallId}.jsonl`), smallId);
    },
  });
  const { browser } = app;
  const rows = { saved: [], none: [] };
  try {
    await waitListed(browser, 2);
    const saved = await inPage(browser, saveTranslatedScript("claude-code", id));
    if (!saved.ok) throw new Error(JSON.stringify(saved));
    await inPage(browser, `await window.kavoStores.conversation.getState().open("${conversationOf(id)}");`);
    await sleep(3000);
    for (let run = 0; run < RUNS * 2; run++) {
      const saving = run % 2 === 0;
      const r = await inPage(
        browser,
        `const store = window.kavoStores.conversation;
         // Under a fresh id the page does not know what the program holds of
         // it: the next save goes whole. Else it goes as the changes.
         if (${saving}) {
           store.setState({ id: "${conversationOf(id).slice(0, 40)}-copy${run}" });
           await new Promise((r) => setTimeout(r, 2000));
         }
         let longest = 0;
         let last = performance.now();
         let watching = true;
         const beat = () => {
           const now = performance.now();
           longest = Math.max(longest, now - last);
           last = now;
           if (watching) requestAnimationFrame(beat);
         };
         await new Promise((r) => requestAnimationFrame(r));
         last = performance.now();
         requestAnimationFrame(beat);
         const began = performance.now();
         const { messages } = store.getState();
         store.getState().remove(messages.findLast((m) => m.translation !== "" && m.source != null).id);
         // A load asked as a click would, 30 ms and 1 s after the save began
         // (the program writes a save within 2 s, at once for a load).
         const load = (after) => new Promise((resolve) => setTimeout(() => {
           const asked = performance.now();
           window.kavoBridge.invoke("load_conversation", { id: "${conversationOf(smallId)}" }).catch(() => null).then(() => resolve(performance.now() - asked));
         }, Math.max(0, after - (performance.now() - began))));
         const answered = await load(30);
         const later = await load(1000);
         await new Promise((r) => setTimeout(r, Math.max(0, 3000 - (performance.now() - began))));
         watching = false;
         return { longest, answered, later };`,
      );
      if (!r.ok) throw new Error(JSON.stringify(r));
      (saving ? rows.saved : rows.none).push(r.ok);
      await sleep(3000);
    }
  } finally {
    await app.close();
  }
  return rows;
}

const out = (name, value, unit, note) => console.log(`interface.user_path.${name}: ${value} ${unit}${note ? ` (${note})` : ""}`);
const ms = (values) => `${median(values).toFixed(1)}`;

// Without saved conversations first, with no service signed in (as the other
// reports of this folder run); then the stand-in, signed in.
const plain = {};
if (PARTS.includes("click")) plain.click = await clicks(false);
if (PARTS.includes("tab")) plain.tab = await tabs(false);
if (PARTS.includes("startup") || PARTS.includes("startup_long")) plain.startup = await startups(0, false);
const standin = await startStandin();
try {
  await standin.post("/_test/accounts", { email, nickname: "Mina", password });
  if (PARTS.includes("click")) {
    const user = await clicks(true);
    const none = plain.click;
    out("click_reference", ms(user.reference), "ms", `a click on the shown session's item to the next painted frame; ${range(user.reference)}; without: ${range(none.reference)}`);
    for (const mb of SIZES)
      out(`click_to_last_passage_painted_${mb}mb`, ms(user[mb]), "ms",
        `signed in, ${user[`saved_${mb}`]} translated replies saved, its file touched since it was last opened: ${range(user[mb])}, ${(median(user[mb]) / median(none[mb])).toFixed(2)}× the same click with nothing saved (signed out): ${ms(none[mb])} ms, ${range(none[mb])}`);
    for (const mb of SIZES)
      out(`click_back_to_unchanged_${mb}mb`, ms(user[`back_${mb}`]), "ms",
        `the same session again after the small one, its file unchanged: ${range(user[`back_${mb}`])}; nothing saved: ${ms(none[`back_${mb}`])} ms, ${range(none[`back_${mb}`])}`);
  }
  if (PARTS.includes("tab")) {
    const user = await tabs(true);
    const none = plain.tab;
    for (const name of ["10k", "100mb"]) {
      out(`tab_back_${name}`, ms(user[name].back), "ms", `the Claude tab back to the translated conversation, painted: ${range(user[name].back)}; nothing saved: ${ms(none[name].back)} ms, ${range(none[name].back)}`);
      out(`leave_${name}_for_small`, ms(user[name].leave), "ms", `${range(user[name].leave)}; nothing saved: ${ms(none[name].leave)} ms, ${range(none[name].leave)}`);
    }
  }
  if (PARTS.includes("append")) {
    const cases = [
      ["100mb", savedId(100), (file) => writeLongSession(file, savedId(100), 100, 9)],
      ["10k", tenThousandId, (file) => writeFileSync(file, conversationSession(tenThousandId, 10_000))],
    ];
    for (const [name, id, write] of cases) {
      const r = await appends(name, id, write);
      const n = await appends(name, id, write, false);
      const perMinute = (x, value) => (value * 60) / x.seconds;
      const without = (x, text) => `; nothing saved before: ${text(x)}`;
      const blocked = (x) => `${x.blocked.toFixed(1)} s of ${x.seconds.toFixed(0)} s, ${x.over} frames later than 50 ms, the longest ${x.longest.toFixed(0)} ms`;
      const keys = (x) => `median ${ms(x.keys)} ms, p90 ${percentile(x.keys, 0.9).toFixed(0)} ms, max ${Math.max(...x.keys).toFixed(0)} ms`;
      const calls = (x) => `median ${ms(x.calls)} ms, p90 ${percentile(x.calls, 0.9).toFixed(0)} ms, max ${Math.max(...x.calls).toFixed(0)} ms`;
      const paint = (x) => `median ${ms(x.toPaint)} ms, its translation painted at ${ms(x.toTranslation)} ms`;
      const written = (x) => `${(perMinute(x, x.written) / 1048576).toFixed(1)} MiB a minute, saves landing ${x.landed.toFixed(1)} s after the last reply`;
      out(`append_${name}_page_blocked`, r.blocked.toFixed(1), "s", `${blocked(r)}, ${r.saved} translated replies saved${without(n, blocked)}`);
      out(`append_${name}_keystroke_to_paint`, percentile(r.keys, 0.9).toFixed(0), "ms at p90", `${keys(r)}, ${r.keys.length} keys${without(n, keys)}`);
      out(`append_${name}_calls_answered`, percentile(r.calls, 0.9).toFixed(0), "ms at p90", `usage, copy_text and list_sessions: ${calls(r)}${without(n, calls)}`);
      out(`append_${name}_reply_to_paint`, ms(r.toPaint), "ms", `${paint(r)}${without(n, paint)}`);
      out(`append_${name}_written`, (perMinute(r, r.written) / 1048576).toFixed(1), "MiB a minute", `${written(r)}${without(n, written)}`);
    }
  }
  if (PARTS.includes("startup")) {
    const saved = await startups(10, true);
    const none = plain.startup;
    out("startup_ready", ms(saved.map((r) => r.ready)), "ms", `ten saved conversations of 3,600 translated replies: ${range(saved.map((r) => r.ready))}; none saved: ${ms(none.map((r) => r.ready))} ms, ${range(none.map((r) => r.ready))}`);
    out("startup_call_answered", ms(saved.map((r) => r.answered)), "ms", `a call made as the page gets ready: ${range(saved.map((r) => r.answered))}; none saved: ${ms(none.map((r) => r.answered))} ms, ${range(none.map((r) => r.answered))}`);
  }
  if (PARTS.includes("whole_save")) {
    const { saved, none } = await wholeSaves();
    const longest = (rows) => rows.map((r) => r.longest);
    const answered = (rows) => rows.map((r) => r.answered);
    out("whole_save_longest_frame", ms(longest(saved)), "ms",
      `the page saving the 100 MB session's conversation whole (3,644 translated replies): ${range(longest(saved))}; the same removal saved as the change: ${ms(longest(none))} ms, ${range(longest(none))}`);
    const later = (rows) => rows.map((r) => r.later);
    out("whole_save_load_answered", ms(answered(saved)), "ms",
      `a load asked 30 ms after that save began, answered: ${range(answered(saved))}; saved as the change: ${ms(answered(none))} ms, ${range(answered(none))}`);
    out("whole_save_later_load_answered", ms(later(saved)), "ms",
      `a load asked 1 s after that save began, answered: ${range(later(saved))}; saved as the change: ${ms(later(none))} ms, ${range(later(none))}`);
  }
  if (PARTS.includes("startup_long")) {
    const saved = await startups(1, true, true);
    const none = plain.startup;
    const answered = (rows) => `${ms(rows.map((r) => r.answered))} ms, ${range(rows.map((r) => r.answered))}`;
    out("startup_long_call_answered", ms(saved.map((r) => r.answered)), "ms",
      `the newest saved conversation the 100 MB session's translated replies, its session record gone, a call made as the page gets ready: ${range(saved.map((r) => r.answered))}; none saved: ${answered(none)}`);
    out("startup_long_shown", ms(saved.map((r) => r.shown)), "ms",
      `from ready to the conversation in the list: ${range(saved.map((r) => r.shown))}; elements in the list: ${range(saved.map((r) => r.elements))}`);
    out("startup_long_slowest_call", ms(saved.map((r) => r.slowestCall)), "ms",
      `a call every 100 ms from ready until 2 s after it is shown, the slowest answered: ${range(saved.map((r) => r.slowestCall))}; the longest frame ${range(saved.map((r) => r.longestFrame))} ms; none saved, 2 s from ready: ${ms(none.map((r) => r.slowestCall))} ms, ${range(none.map((r) => r.slowestCall))}, the longest frame ${range(none.map((r) => r.longestFrame))} ms`);
  }
} finally {
  await standin.stop();
}
