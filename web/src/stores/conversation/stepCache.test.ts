import { describe, expect, it } from "vitest";
import { createStepCache, STEP_CACHE_KEY } from "./stepCache";

const ja = { aiLanguage: "en", nativeLanguage: "ja" };

function memoryStorage(initial?: string) {
  const items = new Map<string, string>();
  if (initial !== undefined) items.set(STEP_CACHE_KEY, initial);
  let writes = 0;
  return {
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => {
      writes += 1;
      items.set(k, v);
    },
    stored: () => JSON.parse(items.get(STEP_CACHE_KEY) ?? "null"),
    writes: () => writes,
  };
}

describe("stepCache", () => {
  it("stores under the language pair and the collapsed text, and finds it again", async () => {
    const storage = memoryStorage();
    const cache = createStepCache(() => storage);
    cache.store(ja, "  Run   the\ttests ", "テストを実行");
    await Promise.resolve();
    expect(storage.stored()).toEqual([["en>ja\nRun the tests", "テストを実行"]]);
    expect(cache.lookup(ja, "Run the tests")).toBe("テストを実行");
    expect(cache.lookup({ aiLanguage: "en", nativeLanguage: "ko" }, "Run the tests")).toBeUndefined();
    expect(createStepCache(() => storage).lookup(ja, "Run the tests")).toBe("テストを実行");
  });

  it.each([
    ["300 units are stored", "a".repeat(300), "t", true],
    ["301 units are not stored", "a".repeat(301), "t", false],
    ["an empty translation is not stored", "text", "  \n", false],
  ])("%s", (_name, text, translation, kept) => {
    const cache = createStepCache(() => memoryStorage());
    cache.store(ja, text, translation);
    expect(cache.lookup(ja, text) !== undefined).toBe(kept);
  });

  it("drops the oldest pair when the 2001st is stored; a hit counts as new, in one write", async () => {
    const storage = memoryStorage();
    const cache = createStepCache(() => storage);
    for (let i = 0; i < 2000; i++) cache.store(ja, `step ${i}`, `t${i}`);
    expect(cache.lookup(ja, "step 0")).toBe("t0");
    cache.store(ja, "step 2000", "t2000");
    await Promise.resolve();
    expect(storage.writes()).toBe(1);
    const stored = storage.stored();
    expect(stored).toHaveLength(2000);
    expect(stored[0][0]).toBe("en>ja\nstep 2");
    expect(stored.at(-2)[0]).toBe("en>ja\nstep 0");
    expect(cache.lookup(ja, "step 1")).toBeUndefined();
  });

  it.each([
    ["not an array", '{"a": 1}', true],
    ["items of the wrong shape", '[["k"], [1, 2], "x", ["en>ja\\nls", "一覧"]]', true],
    ["unreadable content", "[[", false],
  ])("skips broken content: %s", async (_name, content, persists) => {
    const storage = memoryStorage(content);
    const cache = createStepCache(() => storage);
    if (content.includes("一覧")) expect(cache.lookup(ja, "ls")).toBe("一覧");
    cache.store(ja, "pwd", "場所");
    expect(cache.lookup(ja, "pwd")).toBe("場所");
    await Promise.resolve();
    expect(storage.writes()).toBe(persists ? 1 : 0);
  });

  it("lives in memory when storage is unavailable or refuses writes", () => {
    const throwing = createStepCache(() => {
      throw new Error("denied");
    });
    throwing.store(ja, "pwd", "場所");
    expect(throwing.lookup(ja, "pwd")).toBe("場所");
    const full = createStepCache(() => ({
      getItem: () => null,
      setItem: () => {
        throw new Error("quota");
      },
    }));
    full.store(ja, "pwd", "場所");
    expect(full.lookup(ja, "pwd")).toBe("場所");
  });
});
