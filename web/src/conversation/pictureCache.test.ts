import { describe, expect, it, vi } from "vitest";
import type { Picture } from "../backend/types";
import { createPictureCache, pictureKey, watchPicture } from "./pictureCache";

const picture = (at: number, file?: number): Picture => ({ at, block: 0, ...(file === undefined ? {} : { file }) });

describe("picture cache", () => {
  it("keys a picture by agent, session, offset, block and file", () => {
    expect(pictureKey("codex", "s1", picture(10))).toBe("codex:s1:10:0:");
    expect(pictureKey("claude-code", "s1", picture(10, 2))).toBe("claude-code:s1:10:0:2");
  });

  it("shares one load per picture", async () => {
    const load = vi.fn(async () => "data:image/png;base64,AA");
    const cache = createPictureCache(load);
    const [a, b] = await Promise.all([cache.get("codex", "s", picture(1)), cache.get("codex", "s", picture(1))]);
    expect(a).toBe("data:image/png;base64,AA");
    expect(b).toBe(a);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("forgets the first key when a 25th is added, and a hit keeps a key's place", async () => {
    const load = vi.fn(async (_agent: string, _id: string, p: Picture) => `data:${p.at}`);
    const cache = createPictureCache(load);
    for (let at = 1; at <= 24; at++) await cache.get("codex", "s", picture(at));
    await cache.get("codex", "s", picture(1)); // a hit, not a refresh
    await cache.get("codex", "s", picture(25));
    expect(cache.has("codex", "s", picture(1))).toBe(false);
    expect(cache.has("codex", "s", picture(2))).toBe(true);
    expect(cache.has("codex", "s", picture(25))).toBe(true);
    await cache.get("codex", "s", picture(1));
    expect(load).toHaveBeenCalledTimes(26);
  });

  it("remembers a definite gone picture", async () => {
    const load = vi.fn(async () => null);
    const cache = createPictureCache(load);
    expect(await cache.get("codex", "s", picture(1))).toBeNull();
    expect(await cache.get("codex", "s", picture(1))).toBeNull();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("does not remember a failed call: the next draw tries again", async () => {
    const load = vi
      .fn<(agent: string, id: string, p: Picture) => Promise<string | null>>()
      .mockRejectedValueOnce({ code: "storage", detail: "busy" })
      .mockResolvedValueOnce("data:ok");
    const cache = createPictureCache(load);
    expect(await cache.get("codex", "s", picture(1))).toBeNull();
    expect(await cache.get("codex", "s", picture(1))).toBe("data:ok");
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("ignores a result that arrives after the view went away", async () => {
    let answer: (url: string) => void = () => {};
    const cache = createPictureCache(() => new Promise<string>((resolve) => (answer = resolve)));
    const seen = vi.fn();
    const cancel = watchPicture(cache, "codex", "s", picture(1), seen);
    cancel();
    answer("data:late");
    await cache.get("codex", "s", picture(1));
    expect(seen).not.toHaveBeenCalled();
    watchPicture(cache, "codex", "s", picture(1), seen);
    await cache.get("codex", "s", picture(1));
    expect(seen).toHaveBeenCalledWith("data:late");
  });
});
