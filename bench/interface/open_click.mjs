// A click on a session in the sidebar, made as the user makes it (an X
// pointer click on the window), to that session's last passage painted, for
// sessions of 1, 10 and 100 MB, each time coming from a small session shown
// and each time a session not opened before (texts of its own), then once
// more the first of them, opened again.
// Beside it, in the same run: a click on the item of the session already
// shown to the next painted frame (what input and one frame cost under the
// machine's load now), and where the time of an open went: to the session's
// messages in the store, to the list in the page's DOM, to the paint.
//   node open_click.mjs APP   (under a display and a session bus)
import { execFileSync } from "node:child_process";
import { readFileSync, utimesSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage } from "../../tests/e2e/harness.mjs";
import { claudeProject, writeSettings } from "../../tests/e2e/agent_sessions.mjs";
import { writeLongSession } from "./long_session.mjs";
import { writeSmallSession } from "./small_session.mjs";

const RUNS = Number(process.env.KAVO_BENCH_RUNS || 5);
// Fewer of the largest: each is a session of its own to write and read.
const runsOf = (mb) => (mb >= 100 ? Math.min(RUNS, 3) : RUNS);
const SIZES = (process.env.KAVO_BENCH_SIZES || "1,10,100").split(",").map(Number);
const smallId = "0a1b2c3d-4e5f-4a6b-8c7d-6e5f4a3b2c1d";
const idOf = (mb, run) => `5b6c7d8e-9f0a-4b1c-8d2e-${String(mb).padStart(6, "0")}${String(run).padStart(6, "0")}`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}`;

// The plain words that start the last line of a session's last reply.
function lastWords(path) {
  const lines = readFileSync(path, "utf8").trimEnd().split("\n");
  const text = JSON.parse(lines.at(-1)).message.content[0].text;
  return text.split("\n").at(-1).split(":")[0];
}

const app = await launchApp({
  prepare: (home) => {
    writeSettings(home, { hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" });
    const project = claudeProject(home);
    let k = 0;
    for (const mb of SIZES) {
      for (let run = 0; run < runsOf(mb); run++) {
        const file = join(project, `${idOf(mb, run)}.jsonl`);
        writeLongSession(file, idOf(mb, run), mb, 1 + k);
        const then = new Date(Date.now() - (k += 1) * 60_000 - 60_000);
        utimesSync(file, then, then);
      }
    }
    // The newest, so that the start-up attach shows it.
    writeSmallSession(join(project, `${smallId}.jsonl`), smallId);
  },
});
const project = join(app.home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop");
const env = { ...process.env, ...app.home.env };

// Watches the page's frames from before the click: the first frame after the
// click whose callbacks find the words in the list, scrolled to its bottom,
// draws them; the figure ends two frames later, so that they are painted.
// Started before the click, the watch adds nothing of the driver's own round
// trips to the figure.
const watch = (words) => `
  const shows = () => {
    const list = document.querySelector("[data-conversation-list]");
    return list && list.textContent.includes(${JSON.stringify(words)}) && list.scrollHeight - list.scrollTop - list.clientHeight < 60;
  };
  window.__bench.painted = null;
  let framesLeft = null;
  const tick = () => {
    if (framesLeft === null && window.__bench.marks.some((m) => m.name === "click") && shows()) framesLeft = 2;
    else if (framesLeft !== null && --framesLeft === 0) {
      window.__bench.painted = performance.now();
      return;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
`;

function kavoWindow() {
  const found = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Kavo$"], { env, encoding: "utf8" });
  return found.split("\n").filter(Boolean)[0];
}

// A pointer click on the middle of the session's item in the sidebar, with
// the watch for `words` started before it; answers the figures.
async function clickUntilShown(browser, sessionId, words) {
  const at = await inPage(
    browser,
    `const item = document.querySelector('[data-conversation="claude-code-${sessionId}"] button');
     if (!item) throw new Error("no sidebar item for ${sessionId}");
     item.scrollIntoView({ block: "nearest" });
     const r = item.getBoundingClientRect();
     window.__bench.marks = [];
     ${watch(words)}
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
  );
  if (!at.ok) throw new Error(JSON.stringify(at));
  execFileSync("xdotool", ["mousemove", "--window", kavoWindow(), String(at.ok.x), String(at.ok.y), "click", "1"], { env });
  const result = await inPage(
    browser,
    `const deadline = performance.now() + 60000;
     while (window.__bench.painted === null) {
       if (performance.now() > deadline) throw new Error("not painted");
       await new Promise((r) => setTimeout(r, 20));
     }
     return { end: window.__bench.painted, marks: window.__bench.marks };`,
  );
  if (!result.ok) throw new Error(JSON.stringify(result));
  const { end, marks } = result.ok;
  const clicked = marks.find((m) => m.name === "click").at;
  // The last change of the shown messages before the end, and the DOM
  // change that followed it.
  const stored = marks.filter((m) => m.name === "messages").at(-1)?.at ?? clicked;
  const committed = marks.find((m) => m.name === "dom" && m.at >= stored)?.at ?? stored;
  return { painted: end - clicked, stored: stored - clicked, committed: committed - clicked };
}

try {
  const { browser } = app;
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeout: 30000 });
  await browser.waitUntil(
    () => browser.execute((n) => window.kavoStores.conversation.getState().listed.length === n, SIZES.reduce((n, mb) => n + runsOf(mb), 1)),
    { timeout: 30000 },
  );
  // Marks: the click as the page's listener takes it, each change of the
  // shown messages, and the first change of the DOM after it.
  await inPage(
    browser,
    `window.__bench = { marks: [] };
     const mark = (name) => window.__bench.marks.push({ name, at: performance.now() });
     document.addEventListener("click", () => mark("click"), true);
     let changed = false;
     new MutationObserver(() => { if (changed) { mark("dom"); changed = false; } })
       .observe(document.body, { childList: true, subtree: true, characterData: true });
     window.kavoStores.conversation.subscribe((s, p) => {
       if (s.messages !== p.messages) { mark("messages"); changed = true; }
     });`,
  );
  const smallWords = "The small session ends here.";
  const reference = [];
  for (let run = 0; run < RUNS; run++) {
    await clickUntilShown(browser, smallId, smallWords);
    // The item of the session shown: nothing to open, one frame to paint.
    reference.push((await clickUntilShown(browser, smallId, smallWords)).painted);
  }
  console.log(`interface.click_reference: ${median(reference).toFixed(1)} ms (a click on the shown session's item to the next painted frame; ${range(reference)})`);
  const open = async (mb, run) => {
    await clickUntilShown(browser, smallId, smallWords);
    return clickUntilShown(browser, idOf(mb, run), lastWords(join(project, `${idOf(mb, run)}.jsonl`)));
  };
  for (const mb of SIZES) {
    const rows = [];
    for (let run = 0; run < runsOf(mb); run++) rows.push(await open(mb, run));
    const again = await open(mb, 0);
    const painted = rows.map((r) => r.painted);
    console.log(
      `interface.click_to_last_passage_painted_${mb}mb: ${median(painted).toFixed(1)} ms (${range(painted)}; ` +
        `the session's messages in the store at ${median(rows.map((r) => r.stored)).toFixed(0)} ms, ` +
        `drawn in the DOM at ${median(rows.map((r) => r.committed)).toFixed(0)} ms; opened again ${again.painted.toFixed(0)} ms)`,
    );
  }
} finally {
  await app.close();
}
