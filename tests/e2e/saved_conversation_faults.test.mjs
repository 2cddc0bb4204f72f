// Saved conversations in the real app under faults of the disk: a change log
// cut mid-line keeps every later change; a save on a full disk is answered at
// once, the window says why it is not written, and once there is room again
// it lands without another click, so that after a restart nothing is lost.
import { spawnSync } from "node:child_process";
import { test } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, closeSync, existsSync, mkdirSync, openSync, readFileSync, rmSync, writeSync } from "node:fs";
import { join } from "node:path";
import { launchApp, inPage, privateHome, withSettings } from "./harness.mjs";

const appId = "app.kavo.desktop";
const dataOf = (home) => join(home.env.XDG_DATA_HOME, appId);
const folderOf = (home) => join(dataOf(home), "conversations");
const logOf = (home) => join(home.env.XDG_STATE_HOME, appId, "logs", "kavo.log");

function conversation(id, updated, messages) {
  return {
    id,
    title: "Cart totals",
    updated,
    session: null,
    messages: messages.map(([mid, text]) => ({ id: mid, role: "ai", original: text, translation: `[en→ko] ${text}`, date: updated })),
  };
}

async function ready(browser) {
  await browser.url("kavo://localhost/index.html");
  await browser.waitUntil(() => browser.execute(() => Boolean(window.kavoStores?.app.getState().ready)), { timeoutMsg: "the page did not get ready" });
}

async function command(browser, name, args = {}) {
  const answer = await inPage(browser, `return await window.kavoBridge.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)});`);
  assert.ok("ok" in answer, `${name}: ${JSON.stringify(answer)}`);
  return answer.ok;
}

async function loadedIds(home, id) {
  const app = await launchApp({ home });
  try {
    await ready(app.browser);
    const loaded = await command(app.browser, "load_conversation", { id });
    return loaded.messages.map((m) => m.id);
  } finally {
    await app.close();
  }
}

test("a change log cut mid-line keeps the later change through a restart", async () => {
  const home = privateHome();
  withSettings({ hasCompletedSetup: true, interfaceLanguage: "en" })(home);
  const id = "e2e-cut";
  try {
    let app = await launchApp({ home });
    try {
      await ready(app.browser);
      await command(app.browser, "save_conversation", { conversation: conversation(id, "2026-12-17T10:00:00.000Z", [["a", "One."]]) });
      // Listing writes what waits first.
      await command(app.browser, "list_conversations");
      await command(app.browser, "update_conversation", {
        conversation: conversation(id, "2026-12-17T10:01:00.000Z", [["b", "Two."]]),
        removed: [],
        order: null,
      });
      await command(app.browser, "list_conversations");
    } finally {
      await app.close();
    }
    // A write cut short, as a full disk or a crash leaves it.
    const cut = '{"messages":[{"id":"x","role":"ai","original":"cut sho';
    appendFileSync(join(folderOf(home), `${id}.changes`), cut);

    app = await launchApp({ home });
    try {
      await ready(app.browser);
      await command(app.browser, "update_conversation", {
        conversation: conversation(id, "2026-12-17T10:02:00.000Z", [["c", "Three."]]),
        removed: [],
        order: null,
      });
    } finally {
      await app.close();
    }
    assert.deepEqual(await loadedIds(home, id), ["a", "b", "c"]);
    assert.equal(readFileSync(join(folderOf(home), `${id}.changes.damaged`), "utf8"), cut);
    assert.match(readFileSync(logOf(home), "utf8"), new RegExp(`left out ${cut.length} byte\\(s\\) of the change log of conversation ${id}`));
  } finally {
    await home.remove();
  }
});

// Writes into `file` until the disk has no room left.
function fillDisk(file) {
  const fd = openSync(file, "w");
  const block = Buffer.alloc(64 * 1024, 0x66);
  try {
    for (;;) writeSync(fd, block);
  } catch (error) {
    if (error.code !== "ENOSPC") throw error;
  } finally {
    closeSync(fd);
  }
}

test("a save on a full disk is told in the window and lands once there is room, nothing lost after a restart", async (t) => {
  const home = privateHome();
  withSettings({ hasCompletedSetup: true, interfaceLanguage: "en" })(home);
  const data = dataOf(home);
  mkdirSync(data, { recursive: true, mode: 0o700 });
  const mounted = spawnSync("mount", ["-t", "tmpfs", "-o", "size=2m,mode=0700", "tmpfs", data], { encoding: "utf8" });
  if (mounted.status !== 0) {
    await home.remove();
    t.skip(`a tmpfs cannot be mounted here (${(mounted.stderr || mounted.error?.message || "").trim()}); run as root to test a full disk`);
    return;
  }
  const id = "e2e-full";
  const filler = join(data, "filler");
  try {
    let app = await launchApp({ home });
    try {
      const { browser } = app;
      await ready(browser);
      await command(browser, "save_conversation", { conversation: conversation(id, "2026-12-17T10:00:00.000Z", [["a", "One."]]) });
      await command(browser, "list_conversations");
      assert.ok(existsSync(join(folderOf(home), `${id}.json`)));

      fillDisk(filler);
      // Answered at once: a click never waits for the disk.
      const started = Date.now();
      for (let n = 1; n <= 4; n++) {
        await command(browser, "update_conversation", {
          conversation: conversation(id, `2026-12-17T10:0${n}:00.000Z`, [[`r${n}`, `Reply ${n}: ${"x".repeat(4000)}`]]),
          removed: [],
          order: null,
        });
      }
      await command(browser, "save_conversation", { conversation: conversation("e2e-new", "2026-12-17T10:05:00.000Z", [["n", "New."]]) });
      assert.ok(Date.now() - started < 5000, `the saves took ${Date.now() - started} ms to answer`);

      const alert = await browser.$('[data-save-failure="full"]');
      await alert.waitForExist({ timeoutMsg: "the window does not say that the conversation could not be saved" });
      assert.match(await alert.getText(), /^Your conversations cannot be saved because the disk is full\. Kavo keeps your changes/);

      // Room again: the retry lands by itself and the notice goes.
      rmSync(filler);
      await alert.waitForExist({ reverse: true, timeout: 30000, timeoutMsg: "the notice stayed after there was room again" });
    } finally {
      await app.close();
    }
    assert.deepEqual(await loadedIds(home, id), ["a", "r1", "r2", "r3", "r4"]);
    assert.deepEqual(await loadedIds(home, "e2e-new"), ["n"]);
  } finally {
    spawnSync("umount", ["-l", data]);
    await home.remove();
  }
});
