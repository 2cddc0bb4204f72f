import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { backend, onFullscreen, onIncomingText, onServiceAnswersAgain } from "./index";

interface Call {
  name: string;
  args: unknown;
  options?: { headers?: Record<string, string> };
}

class FakeChannel<T> {
  onmessage: (message: T) => void = () => {};
}

function installBridge(answer: (call: Call) => unknown) {
  const calls: Call[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  window.kavoBridge = {
    invoke: ((name: string, args?: unknown, options?: Call["options"]) => {
      const call = { name, args, options };
      calls.push(call);
      try {
        return Promise.resolve(answer(call));
      } catch (error) {
        return Promise.reject(error);
      }
    }) as never,
    Channel: FakeChannel as never,
    listen: ((event: string, handler: (payload: unknown) => void) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    }) as never,
  };
  return { calls, listeners };
}

afterEach(() => {
  delete window.kavoBridge;
  vi.useRealTimers();
});

describe("backend commands", () => {
  it("sends named arguments under the command's own name", async () => {
    const { calls } = installBridge(() => null);
    await backend.sessionPicture("codex", "s1", { at: 10, block: 2 });
    await backend.sendSignInCode("a@b.c", "ko", null);
    await backend.account();
    expect(calls).toEqual([
      { name: "session_picture", args: { agent: "codex", id: "s1", picture: { at: 10, block: 2 } }, options: undefined },
      { name: "send_sign_in_code", args: { email: "a@b.c", language: "ko", purpose: null }, options: undefined },
      { name: "account_status", args: {}, options: undefined },
    ]);
  });

  it("hands a translation's snapshots to the handler and answers the final text", async () => {
    const snapshots: string[] = [];
    installBridge(({ args }) => {
      const channel = (args as { onSnapshot: FakeChannel<string> }).onSnapshot;
      channel.onmessage("안");
      channel.onmessage("안녕");
      return "안녕하세요";
    });
    const final = await backend.translate("t1", "Hello", "ai", [], (text) => snapshots.push(text));
    expect(snapshots).toEqual(["안", "안녕"]);
    expect(final).toBe("안녕하세요");
  });

  it("uploads a picture as the raw body with its media type in a header", async () => {
    const { calls } = installBridge(() => "p1");
    const bytes = new Uint8Array([137, 80, 78, 71]);
    await expect(backend.supportUpload(bytes, "image/png")).resolves.toBe("p1");
    expect(calls[0]).toEqual({ name: "support_upload", args: bytes, options: { headers: { "x-content-type": "image/png" } } });
  });

  it("passes a command's rejection through unchanged", async () => {
    installBridge(() => {
      throw { code: "signed_out", detail: null };
    });
    await expect(backend.devices()).rejects.toEqual({ code: "signed_out", detail: null });
  });
});

describe("events", () => {
  it("delivers the incoming text itself and stops when ended", async () => {
    const { listeners } = installBridge(() => null);
    const texts: string[] = [];
    const end = await onIncomingText((text) => texts.push(text));
    listeners.get("incoming-text")?.({ text: " selected " });
    end();
    expect(texts).toEqual([" selected "]);
    expect(listeners.has("incoming-text")).toBe(false);
  });

  describe("full screen", () => {
    beforeEach(() => vi.useFakeTimers());

    it("reads at once, at every resize and once more after the last resize", async () => {
      let state = false;
      const { calls } = installBridge(() => state);
      const seen: boolean[] = [];
      const end = await onFullscreen((value) => seen.push(value));
      await vi.advanceTimersByTimeAsync(0);
      state = true;
      window.dispatchEvent(new Event("resize"));
      await vi.advanceTimersByTimeAsync(500);
      window.dispatchEvent(new Event("resize"));
      await vi.advanceTimersByTimeAsync(899);
      const beforeSettle = calls.length;
      await vi.advanceTimersByTimeAsync(1);
      expect(beforeSettle).toBe(3);
      expect(calls.length).toBe(4);
      expect(seen).toEqual([false, true, true, true]);
      end();
      window.dispatchEvent(new Event("resize"));
      await vi.advanceTimersByTimeAsync(2000);
      expect(calls.length).toBe(4);
    });

    it("ignores a failed read", async () => {
      installBridge(() => {
        throw "no window";
      });
      const seen: boolean[] = [];
      await onFullscreen((value) => seen.push(value));
      await vi.advanceTimersByTimeAsync(0);
      expect(seen).toEqual([]);
    });
  });
});

describe("the service answering again", () => {
  it("is told once when a call of the service answers after one could not reach it", async () => {
    let reachable = true;
    installBridge(({ name }) => {
      if (name === "translate" && !reachable) throw { code: "network", detail: "connection refused" };
      if (name === "account_status" && !reachable) throw { code: "server_unreachable", detail: "connection refused" };
      if (name === "translate") return "訳";
      return null;
    });
    const told = vi.fn();
    const stop = onServiceAnswersAgain(told);
    await backend.translate("t1", "Hi", "ai", [], () => {});
    expect(told).not.toHaveBeenCalled();
    reachable = false;
    await expect(backend.translate("t2", "Hi", "ai", [], () => {})).rejects.toMatchObject({ code: "network" });
    await expect(backend.account()).rejects.toMatchObject({ code: "server_unreachable" });
    // Calls that never go to the service tell nothing.
    await backend.listSessions("claude-code");
    expect(told).not.toHaveBeenCalled();
    reachable = true;
    await backend.translate("t3", "Hi", "ai", [], () => {});
    await Promise.resolve();
    expect(told).toHaveBeenCalledTimes(1);
    await backend.account();
    await Promise.resolve();
    expect(told).toHaveBeenCalledTimes(1);
    stop();
    reachable = false;
    await expect(backend.account()).rejects.toMatchObject({ code: "server_unreachable" });
    reachable = true;
    await backend.account();
    await Promise.resolve();
    expect(told).toHaveBeenCalledTimes(1);
  });
});
