import { beforeEach, describe, expect, it, vi } from "vitest";
import source from "./kavo-bridge.js?raw";

type Posted = { id: number; cmd: string; args: string };
type Deliver = (message: unknown) => void;

// Each test gets a fresh window with the bridge script run in it.
function load() {
  const posted: Posted[] = [];
  const win = {
    __kavoPost: (m: string) => posted.push(JSON.parse(m)),
    fetch: vi.fn(),
  } as unknown as Window & Record<string, unknown>;
  new Function("window", "fetch", "Blob", "TextDecoder", source)(win, win.fetch, Blob, TextDecoder);
  const bridge = win.kavoBridge as {
    invoke: (name: string, args?: unknown, options?: unknown) => Promise<unknown>;
    Channel: new () => { onmessage: (m: unknown) => void };
    listen: (event: string, handler: (p: unknown) => void) => () => void;
  };
  return { posted, bridge, deliver: win.__kavoBridgeDeliver as Deliver, win };
}

describe("kavoBridge", () => {
  let env: ReturnType<typeof load>;
  beforeEach(() => {
    env = load();
  });

  it("sends the command name and its JSON arguments, and resolves with the answer", async () => {
    const p = env.bridge.invoke("copy_text", { text: "héllo" });
    expect(env.posted).toHaveLength(1);
    expect(env.posted[0].cmd).toBe("copy_text");
    expect(JSON.parse(env.posted[0].args)).toEqual({ text: "héllo" });
    env.deliver({ kind: "answer", id: env.posted[0].id, ok: true, value: null });
    await expect(p).resolves.toBeNull();
  });

  it("rejects with the error value as sent, and answers each call only once", async () => {
    const p = env.bridge.invoke("set_api_key", { key: "k" });
    const id = env.posted[0].id;
    env.deliver({ kind: "answer", id, ok: false, value: { code: "credential_store", detail: null } });
    env.deliver({ kind: "answer", id, ok: true, value: "late" });
    await expect(p).rejects.toEqual({ code: "credential_store", detail: null });
  });

  it("refuses arguments that are not JSON without sending anything", async () => {
    await expect(env.bridge.invoke("copy_text", () => 1)).rejects.toMatch(/not JSON/);
    expect(env.posted).toHaveLength(0);
  });

  it("keeps calls apart by id when answers come out of order", async () => {
    const a = env.bridge.invoke("a");
    const b = env.bridge.invoke("b");
    env.deliver({ kind: "answer", id: env.posted[1].id, ok: true, value: "B" });
    env.deliver({ kind: "answer", id: env.posted[0].id, ok: true, value: "A" });
    await expect(a).resolves.toBe("A");
    await expect(b).resolves.toBe("B");
  });

  it("reads a message handed over as JSON text, as the shell's extension does", async () => {
    const p = env.bridge.invoke("open_session", { agent: "claude-code", id: "s" });
    const heard: unknown[] = [];
    env.bridge.listen("session-update", (payload) => heard.push(payload));
    env.deliver(JSON.stringify({ kind: "event", event: "session-update", payload: { entries: [{ text: "é\u2028" }] } }));
    env.deliver(JSON.stringify({ kind: "answer", id: env.posted[0].id, ok: true, value: { entries: [] } }));
    expect(heard).toEqual([{ entries: [{ text: "é\u2028" }] }]);
    await expect(p).resolves.toEqual({ entries: [] });
  });

  it("reads a message handed over as the UTF-8 bytes of its JSON text", async () => {
    const p = env.bridge.invoke("open_session", { agent: "claude-code", id: "s" });
    const heard: unknown[] = [];
    env.bridge.listen("session-update", (payload) => heard.push(payload));
    const bytes = (message: unknown) => new TextEncoder().encode(JSON.stringify(message));
    env.deliver(bytes({ kind: "event", event: "session-update", payload: { entries: [{ text: "안녕 é\u2028🙂" }] } }));
    env.deliver(bytes({ kind: "answer", id: env.posted[0].id, ok: true, value: { entries: [] } }));
    expect(heard).toEqual([{ entries: [{ text: "안녕 é\u2028🙂" }] }]);
    await expect(p).resolves.toEqual({ entries: [] });
  });

  it("passes a channel as its descriptor and delivers its messages in order until the answer", async () => {
    const channel = new env.bridge.Channel();
    const seen: unknown[] = [];
    channel.onmessage = (m) => seen.push(m);
    const p = env.bridge.invoke("translate", { id: "t", onSnapshot: channel });
    const sent = JSON.parse(env.posted[0].args);
    const channelId = sent.onSnapshot.__kavoChannel;
    expect(typeof channelId).toBe("number");
    env.deliver({ kind: "channel", id: channelId, message: "He" });
    env.deliver({ kind: "channel", id: channelId, message: "Hello" });
    env.deliver({ kind: "answer", id: env.posted[0].id, ok: true, value: "Hello!" });
    env.deliver({ kind: "channel", id: channelId, message: "after the answer" });
    await expect(p).resolves.toBe("Hello!");
    expect(seen).toEqual(["He", "Hello"]);
  });

  it("delivers events to listeners until they unlisten", () => {
    const seen: unknown[] = [];
    const unlisten = env.bridge.listen("incoming-text", (p) => seen.push(p));
    env.deliver({ kind: "event", event: "incoming-text", payload: { text: "x" } });
    env.deliver({ kind: "event", event: "other", payload: 1 });
    unlisten();
    env.deliver({ kind: "event", event: "incoming-text", payload: { text: "y" } });
    expect(seen).toEqual([{ text: "x" }]);
  });

  it("sends raw bytes as a same-origin POST with their headers", async () => {
    const fetchMock = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    fetchMock.mockResolvedValue({ ok: false, text: () => Promise.resolve('{"code":"too_large","detail":null}') });
    const bytes = new Uint8Array([1, 2, 3]);
    const p = env.bridge.invoke("support_upload", bytes, { headers: { "x-content-type": "image/png" } });
    await expect(p).rejects.toEqual({ code: "too_large", detail: null });
    expect(fetchMock).toHaveBeenCalledWith("/_ipc/support_upload", {
      method: "POST",
      body: bytes,
      headers: { "x-content-type": "image/png" },
    });
    expect(env.posted).toHaveLength(0);
  });

  it("cannot be replaced by the page", () => {
    expect(() => {
      (env.win as Record<string, unknown>).kavoBridge = {};
    }).toThrow();
  });

  it("takes the way out from the page, and refuses calls where there is none", async () => {
    expect("__kavoPost" in env.win).toBe(false);
    const bare = {} as unknown as Window & Record<string, unknown>;
    new Function("window", "fetch", "Blob", source)(bare, vi.fn(), Blob);
    const bridge = bare.kavoBridge as { invoke: (name: string, args?: unknown) => Promise<unknown> };
    await expect(bridge.invoke("write_log", { level: "info", message: "m" })).rejects.toMatch(/not available/);
  });
});
