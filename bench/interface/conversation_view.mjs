// The conversation view in the real app with a session of 10,000 entries:
// time from `open_session` answered to the last passage painted, time to add
// one page of earlier messages, and the memory (PSS) of the app with its
// WebKit processes while the conversation is open.
//   node conversation_view.mjs APP   (under a display and a session bus)
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage } from "../../tests/e2e/harness.mjs";

const sessionId = "4d3c2b1a-0f9e-4d8c-b7a6-958473625140";
const ENTRIES = 10_000;
const RUNS = 5;

// Prompts, replies and tool calls in the proportions of a working session:
// each turn is a prompt, two tool calls with their results, and a reply.
function session() {
  const lines = [];
  let entries = 0;
  let n = 0;
  const common = () => {
    n += 1;
    return {
      parentUuid: null,
      isSidechain: false,
      userType: "external",
      cwd: "/home/mina/work/shop",
      sessionId,
      version: "2.0.14",
      entrypoint: "cli",
      uuid: `b-${n}`,
      timestamp: new Date(Date.UTC(2025, 9, 1) + n * 1000).toISOString(),
    };
  };
  const assistant = (content) => ({ ...common(), type: "assistant", message: { id: `m-${n}`, type: "message", role: "assistant", model: "claude-sonnet-4-5", content, stop_reason: "end_turn", stop_sequence: null } });
  for (let turn = 0; entries < ENTRIES; turn++) {
    lines.push({ ...common(), type: "user", message: { role: "user", content: `Please look at part ${turn} of the shop and tell me what it does.` }, permissionMode: "default" });
    lines.push(assistant([{ type: "tool_use", id: `t-${turn}-a`, name: "Bash", input: { command: `grep -rn part${turn} src` } }]));
    lines.push({ ...common(), type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: `t-${turn}-a`, content: "src/a.ts:1" }] } });
    lines.push(assistant([{ type: "tool_use", id: `t-${turn}-b`, name: "Read", input: { file_path: `/home/mina/work/shop/src/part${turn}.ts` } }]));
    lines.push({ ...common(), type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: `t-${turn}-b`, content: "export {}" }] } });
    lines.push(assistant([{ type: "text", text: `Part ${turn} keeps the **cart** in step with the stock.\n\n- It reads \`stock.json\`.\n- It writes the totals.\n\nNothing else depends on it.` }]));
    entries += 4;
  }
  return lines.map((l) => JSON.stringify(l)).join("\n") + "\n";
}

function pss(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// The app and every process below it (the WebKit web and network processes).
function processTree(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      // gone meanwhile
    }
  }
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return all;
}

function appPid(binary) {
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0")[0] === binary) return Number(name);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error("the app's process was not found");
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Waits in the page until `ready()` holds, then two frames so it is painted.
const painted = `
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const until = async (ready) => { while (!ready()) await frame(); await frame(); await frame(); };
`;

const text = session();
const app = await launchApp({
  prepare: (home) => {
    const config = join(home.env.XDG_CONFIG_HOME, "app.kavo.desktop");
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, "settings.json"), JSON.stringify({ hasCompletedSetup: true, followsSessions: true, nativeLanguage: "ko", aiLanguage: "en" }));
    const project = join(home.env.CLAUDE_CONFIG_DIR, "projects", "-home-mina-work-shop");
    mkdirSync(project, { recursive: true });
    writeFileSync(join(project, `${sessionId}.jsonl`), text);
  },
});
try {
  const { browser } = app;
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeout: 30000 });
  const opens = [];
  const pages = [];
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
       const last = () => document.querySelector("[data-conversation-list]")?.innerText.includes("Nothing else depends on it.");
       await until(() => { const list = document.querySelector("[data-conversation-list]"); return list && last() && list.scrollHeight - list.scrollTop - list.clientHeight < 60; });
       return { ms: performance.now() - start, entries: update.entries.length };`,
    );
    if (!opened.ok) throw new Error(JSON.stringify(opened));
    opens.push(opened.ok.ms);
    entries = opened.ok.entries;
    const page = await inPage(
      browser,
      `${painted}
       const list = document.querySelector("[data-conversation-list]");
       list.scrollTop = 0;
       await frame();
       const count = () => list.querySelectorAll("[data-anchor]").length;
       const before = count();
       const button = [...list.querySelectorAll("button")].find((b) => b.textContent === "Show earlier messages");
       const start = performance.now();
       button.click();
       await until(() => count() > before);
       return performance.now() - start;`,
    );
    if (!page.ok) throw new Error(JSON.stringify(page));
    pages.push(page.ok);
  }
  // Let the web process settle before reading its memory.
  await new Promise((r) => setTimeout(r, 2000));
  const pids = processTree(appPid(process.argv[2]));
  const kb = pids.reduce((sum, pid) => sum + pss(pid), 0);
  console.log(`interface.session_entries: ${entries} entries`);
  console.log(`interface.open_to_last_passage_painted: ${median(opens).toFixed(1)} ms`);
  console.log(`interface.earlier_page_added: ${median(pages).toFixed(1)} ms`);
  console.log(`interface.window_pss_with_conversation: ${(kb / 1024).toFixed(1)} MiB`);
} finally {
  await app.close();
}
