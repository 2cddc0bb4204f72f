// The conversation view in the real app with a session of 10,000 entries:
// time from `open_session` answered to the last passage painted, time to add
// one page of earlier messages (its groups next to the reader painted, and the
// whole page drawn), a reply appended to the followed file to the
// page's listener and to its paint (checked by text, which needs no layout of
// its own), and the memory (PSS) of the app with its WebKit processes while
// the conversation is open. Then `open_session` of a 100 MB session answered
// in the page, first and again, beside its floor: the raw simdjson
// parse of the same lines (RAW_PARSE, a program of this folder) plus the
// page's own JSON.parse of the answer.
//   node conversation_view.mjs APP RAW_PARSE   (under a display and a session bus)
import { execFileSync } from "node:child_process";
import { appendFileSync, readFileSync, readdirSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage } from "../../tests/e2e/harness.mjs";
import { claudeProject, writeSettings } from "../../tests/e2e/agent_sessions.mjs";
import { conversationSession } from "./conversation_session.mjs";
import { writeLongSession } from "./long_session.mjs";
import { appPid, processTree, pss } from "./processes.mjs";

const sessionId = "4d3c2b1a-0f9e-4d8c-b7a6-958473625140";
const longId = "7e6f5a4b-3c2d-4e1f-8a9b-0c1d2e3f4a5b";
const ENTRIES = 10_000;
const RUNS = 5;
// Appends measured (more of them for a steadier median).
const APPENDS = Number(process.env.KAVO_BENCH_APPENDS || 15);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Waits in the page until `ready()` holds, then two frames so it is painted.
const painted = `
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const until = async (ready) => { while (!ready()) await frame(); await frame(); await frame(); };
`;

const text = conversationSession(sessionId, ENTRIES);
const app = await launchApp({
  prepare: (home) => {
    writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
    const project = claudeProject(home);
    writeFileSync(join(project, `${sessionId}.jsonl`), text);
    // Older than the conversation, so that the start-up attach leaves it.
    const long = join(project, `${longId}.jsonl`);
    writeLongSession(long, longId, 100);
    utimesSync(long, new Date(Date.now() - 3600_000), new Date(Date.now() - 3600_000));
  },
});
const sessionFile = join(app.home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop", `${sessionId}.jsonl`);
const longFile = join(app.home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop", `${longId}.jsonl`);
const now = () => performance.timeOrigin + performance.now();
try {
  const { browser } = app;
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeout: 30000 });
  const opens = [];
  const follows = [];
  const pages = [];
  const wholePages = [];
  let entries = 0;
  for (let run = 0; run < RUNS; run++) {
    // Start from the empty draft so every run opens the conversation anew.
    await inPage(browser, `await window.kavoStores.conversation.getState().startNew();`);
    const opened = await inPage(
      browser,
      `${painted}
       const update = await window.kavoBridge.invoke("open_session", { agent: "claude-code", id: "${sessionId}" });
       const start = performance.now();
       // As the start-up attach applies it: the session takes over the window.
       await window.kavoStores.conversation.getState().follow({ ...update, reason: "attached" });
       const followed = performance.now() - start;
       const last = () => document.querySelector("[data-conversation-list]")?.textContent.includes("Nothing else depends on it.");
       await until(() => { const list = document.querySelector("[data-conversation-list]"); return list && last() && list.scrollHeight - list.scrollTop - list.clientHeight < 60; });
       return { ms: performance.now() - start, followed, entries: update.entries.length };`,
    );
    if (!opened.ok) throw new Error(JSON.stringify(opened));
    opens.push(opened.ok.ms);
    follows.push(opened.ok.followed);
    entries = opened.ok.entries;
    const page = await inPage(
      browser,
      `${painted}
       const list = document.querySelector("[data-conversation-list]");
       list.scrollTop = 0;
       await frame();
       const count = () => list.querySelectorAll("[data-anchor]").length;
       // As a user gets to the button: after the page's groups drawn in the
       // background once the newest were painted (ten frames without a new one).
       for (let still = 0, last = count(); still < 10; ) {
         await frame();
         const now = count();
         still = now === last ? still + 1 : 0;
         last = now;
       }
       const before = count();
       const button = [...list.querySelectorAll("button")].find((b) => b.textContent === "Show earlier messages");
       const start = performance.now();
       button.click();
       await until(() => count() > before);
       const shown = performance.now() - start;
       // The rest of the page, drawn in the background after that paint.
       let whole = shown;
       for (let still = 0, last = count(); still < 10; ) {
         await frame();
         const now = count();
         if (now === last) still += 1;
         else [still, last, whole] = [0, now, performance.now() - start];
       }
       return { shown, whole };`,
    );
    if (!page.ok) throw new Error(JSON.stringify(page));
    pages.push(page.ok.shown);
    wholePages.push(page.ok.whole);
  }
  // One reply appended to the followed file: to the page's listener, and to
  // its passage painted at the end of the list.
  const heard = [];
  const changed = [];
  const shown = [];
  await inPage(
    browser,
    `${painted}
     window.__benchHeard = [];
     window.kavoBridge.listen("session-update", (update) => {
       const at = performance.timeOrigin + performance.now();
       for (const entry of update.entries) window.__benchHeard.push({ text: entry.text, at });
     });
     const list = document.querySelector("[data-conversation-list]");
     list.scrollTop = list.scrollHeight;
     await frame(); await frame();`,
  );
  for (let run = 0; run < APPENDS; run++) {
    const reply = `Appended reply ${run}: the totals are right now.`;
    const line = JSON.stringify({
      parentUuid: null, isSidechain: false, userType: "external", cwd: "/home/mina/work/shop", sessionId, version: "2.0.14",
      entrypoint: "cli", uuid: `appended-${run}`, timestamp: new Date().toISOString(), type: "assistant",
      message: { id: `appended-m-${run}`, type: "message", role: "assistant", model: "claude-sonnet-4-5", content: [{ type: "text", text: reply }], stop_reason: "end_turn", stop_sequence: null },
    });
    // Watched from before the append, as the user's eyes are: the change of
    // the list that holds the reply, then two frames, so that it is painted.
    // (Waited for by a script that starts after the append, the figure would
    // also hold the driver's own round trip.)
    const watching = await inPage(
      browser,
      `const reply = ${JSON.stringify(reply)};
       const list = document.querySelector("[data-conversation-list]");
       window.__benchPainted = null;
       const observer = new MutationObserver(() => {
         if (!list.textContent.includes(reply)) return;
         observer.disconnect();
         window.__benchChanged = performance.timeOrigin + performance.now();
         requestAnimationFrame(() => requestAnimationFrame(() => {
           window.__benchPainted = performance.timeOrigin + performance.now();
         }));
       });
       observer.observe(list, { childList: true, subtree: true, characterData: true });
       return true;`,
    );
    if (!watching.ok) throw new Error(JSON.stringify(watching));
    const start = now();
    appendFileSync(sessionFile, line + "\n");
    const seen = await inPage(
      browser,
      `const reply = ${JSON.stringify(reply)};
       const deadline = performance.now() + 10000;
       while (!window.__benchHeard.some((h) => h.text === reply) || window.__benchPainted === null) {
         if (performance.now() > deadline) throw new Error("the appended reply was not heard and painted");
         await new Promise((r) => setTimeout(r, 1));
       }
       return { heard: window.__benchHeard.find((h) => h.text === reply).at, changed: window.__benchChanged, painted: window.__benchPainted };`,
    );
    if (!seen.ok) throw new Error(JSON.stringify(seen));
    heard.push(seen.ok.heard - start);
    changed.push(seen.ok.changed - start);
    shown.push(seen.ok.painted - start);
  }
  // Let the web process settle before reading its memory.
  await new Promise((r) => setTimeout(r, 2000));
  const pids = processTree(appPid(process.argv[2]));
  const kb = pids.reduce((sum, pid) => sum + pss(pid), 0);

  // open_session of the 100 MB session answered in the page: after another
  // session was followed, its file touched meanwhile (read whole, every entry
  // judged); back to it after another session, its file unchanged; and again
  // while it is followed and unchanged.

  // Times one open in the page; `parse` also times the page's JSON.parse of
  // the answer's text, for the floor.
  const open = async (id, parse = false) => {
    const r = await inPage(
      browser,
      `const start = performance.now();
       const update = await window.kavoBridge.invoke("open_session", { agent: "claude-code", id: "${id}" });
       const ms = performance.now() - start;
       if (!${parse}) return { ms };
       const text = JSON.stringify(update);
       const parsing = performance.now();
       JSON.parse(text);
       return { ms, parse: performance.now() - parsing, bytes: new Blob([text]).size, entries: update.entries.length };`,
    );
    if (!r.ok) throw new Error(JSON.stringify(r));
    return r.ok;
  };
  const longOpened = { first: [], back: [], again: [], parses: [], bytes: 0, entries: 0 };
  for (let run = 0; run <= RUNS; run++) {
    await open(sessionId);
    const touched = new Date(Date.now() - 3600_000 - run * 1000);
    utimesSync(longFile, touched, touched);
    const first = await open(longId);
    await open(sessionId);
    const back = await open(longId);
    const again = await open(longId, true);
    if (run === 0) continue;
    longOpened.first.push(first.ms);
    longOpened.back.push(back.ms);
    longOpened.again.push(again.ms);
    longOpened.parses.push(again.parse);
    longOpened.bytes = again.bytes;
    longOpened.entries = again.entries;
  }
  const [rawMs] = execFileSync(process.argv[3], [longFile, String(RUNS)], { encoding: "utf8" }).trim().split(" ").map(Number);
  const firstMs = median(longOpened.first);
  const openMs = median(longOpened.again);
  const parseMs = median(longOpened.parses);
  const floor = rawMs + parseMs;

  console.log(`interface.session_entries: ${entries} entries`);
  console.log(`interface.open_to_last_passage_painted: ${median(opens).toFixed(1)} ms`);
  console.log(`interface.open_follow_applied: ${median(follows).toFixed(1)} ms (of the above: the store's follow() of the answer)`);
  console.log(`interface.earlier_page_added: ${median(pages).toFixed(1)} ms (its groups next to the reader painted; the rest of the page drawn by ${median(wholePages).toFixed(1)} ms)`);
  console.log(`interface.appended_reply_to_listener: ${median(heard).toFixed(1)} ms`);
  console.log(`interface.appended_reply_to_paint: ${median(shown).toFixed(1)} ms (the list holding it at ${median(changed).toFixed(1)} ms; each append: ${shown.map((ms) => ms.toFixed(0)).join(", ")})`);
  console.log(`interface.window_pss_with_conversation: ${(kb / 1024).toFixed(1)} MiB`);
  console.log(`interface.open_session_100mb_answer: ${(longOpened.bytes / 1048576).toFixed(1)} MiB, ${longOpened.entries} entries`);
  console.log(`interface.open_session_100mb_in_page_first: ${firstMs.toFixed(1)} ms (after another session was followed: read whole, every entry judged)`);
  console.log(`interface.open_session_100mb_in_page_back: ${median(longOpened.back).toFixed(1)} ms (back to it after another session was followed, its file unchanged)`);
  console.log(`interface.open_session_100mb_in_page: ${openMs.toFixed(1)} ms (again, followed and unchanged)`);
  console.log(`interface.open_session_100mb_floor: ${floor.toFixed(1)} ms (raw parse ${rawMs.toFixed(1)} ms + JSON.parse in the page ${parseMs.toFixed(1)} ms)`);
  console.log(`interface.open_session_100mb_share_of_floor: ${(openMs / floor).toFixed(2)} ratio (again; the first open: ${(firstMs / floor).toFixed(2)})`);
} finally {
  await app.close();
}
