import { beforeEach, describe, expect, it, vi } from "vitest";
import source from "./kavo-bridge.js?raw";

// The engine's Blob as the bridge uses it (jsdom's has no arrayBuffer()): its
// size and its reading work on Blobs alone, as the engine's do.
class PageBlob {
  readonly #bytes: Uint8Array;
  constructor(bytes: Uint8Array) {
    this.#bytes = bytes;
  }
  get size() {
    return this.#bytes.length;
  }
  arrayBuffer(): Promise<ArrayBuffer> {
    return Promise.resolve(this.#bytes.slice().buffer);
  }
}

type Posted = { id: number; cmd: string; args: string };
type Deliver = (message: unknown) => void;

// Each test gets a fresh window with the bridge script run in it.
function load() {
  const posted: Posted[] = [];
  // What the extension took to the program: each call's bytes, as they were then.
  const handed: { bytes: number[]; array: unknown }[] = [];
  const win = {
    __kavoPost: (m: string) => posted.push(JSON.parse(m)),
    __kavoBridgeKey: () => "the-key",
    __kavoPostBytes: (b: Uint8Array) => {
      handed.push({ bytes: Array.from(b), array: b });
      return "token-" + handed.length;
    },
    fetch: vi.fn(),
  } as unknown as Window & Record<string, unknown>;
  new Function("window", "fetch", "Blob", "TextDecoder", source)(win, win.fetch, PageBlob, TextDecoder);
  const bridge = win.kavoBridge as {
    invoke: (name: string, args?: unknown, options?: unknown) => Promise<unknown>;
    Channel: new () => { onmessage: (m: unknown) => void };
    listen: (event: string, handler: (p: unknown) => void) => () => void;
  };
  return { posted, handed, bridge, deliver: win.__kavoBridgeDeliver as Deliver, win };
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

  // The extension calls in from outside the page's tasks, where no promise
  // reaction runs: an answer's would wait behind every message after it.
  it("runs what one message sets off before it reads the next", async () => {
    const order: string[] = [];
    void env.bridge.invoke("usage").then(() => order.push("the answer's reaction"));
    env.bridge.listen("conversations-save-state", () => order.push("the next message"));
    env.deliver({ kind: "answer", id: env.posted[0].id, ok: true, value: null });
    env.deliver({ kind: "event", event: "conversations-save-state", payload: null });
    await vi.waitFor(() => expect(order).toHaveLength(2));
    expect(order).toEqual(["the answer's reaction", "the next message"]);
  });

  // A page loaded again may still be handed an answer meant for the page
  // before it: one for a call this page had not made when it came.
  it("takes no answer for a call made after the answer came", async () => {
    env.deliver({ kind: "answer", id: 1, ok: true, value: "for the page before" });
    const p = env.bridge.invoke("usage");
    expect(env.posted[0].id).toBe(1);
    env.deliver({ kind: "answer", id: 1, ok: true, value: "its own" });
    await expect(p).resolves.toBe("its own");
  });

  it("reads on after a message that does not read, and tells it", async () => {
    const told = vi.spyOn(console, "error").mockImplementation(() => {});
    const p = env.bridge.invoke("usage");
    env.deliver(undefined);
    env.deliver(null);
    env.deliver({ kind: "answer", id: env.posted[0].id, ok: true, value: 3 });
    await expect(p).resolves.toBe(3);
    expect(told).toHaveBeenCalledTimes(2);
    expect(String(told.mock.calls[0][0])).toMatch(/^a message from the program did not read: TypeError/);
    told.mockRestore();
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

  it("reads each message handed over as a function in its own turn, after the answers before it are taken", async () => {
    const first = env.bridge.invoke("usage");
    const second = env.bridge.invoke("load_conversation", { id: "c" });
    const order: string[] = [];
    void first.then(() => order.push("first answered"));
    env.deliver(() => (order.push("first read"), { kind: "answer", id: env.posted[0].id, ok: true, value: 1 }));
    env.deliver(() => (order.push("second read"), { kind: "answer", id: env.posted[1].id, ok: true, value: 2 }));
    expect(order).toEqual([]);
    await expect(second).resolves.toBe(2);
    expect(order).toEqual(["first read", "first answered", "second read"]);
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

  it("delivers events to listeners until they unlisten", async () => {
    const seen: unknown[] = [];
    const others: unknown[] = [];
    const unlisten = env.bridge.listen("incoming-text", (p) => seen.push(p));
    env.bridge.listen("other", (p) => others.push(p));
    env.deliver({ kind: "event", event: "incoming-text", payload: { text: "x" } });
    env.deliver({ kind: "event", event: "other", payload: 1 });
    await vi.waitFor(() => expect(others).toEqual([1]));
    unlisten();
    env.deliver({ kind: "event", event: "incoming-text", payload: { text: "y" } });
    env.deliver({ kind: "event", event: "other", payload: 2 });
    await vi.waitFor(() => expect(others).toEqual([1, 2]));
    expect(seen).toEqual([{ text: "x" }]);
  });

  it("hands raw bytes over and names them in a same-origin POST with their headers and the key", async () => {
    const fetchMock = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    fetchMock.mockResolvedValue({ ok: false, text: () => Promise.resolve('{"code":"too_large","detail":null}') });
    const bytes = new Uint8Array([1, 2, 3]);
    const p = env.bridge.invoke("support_upload", bytes, {
      headers: { "x-content-type": "image/png", "x-kavo-bridge-key": "forged" },
    });
    await expect(p).rejects.toEqual({ code: "too_large", detail: null });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("/_ipc/support_upload");
    expect({ ...init, headers: { ...init.headers } }).toEqual({
      method: "POST",
      headers: { "x-content-type": "image/png", "x-kavo-bridge-key": "the-key", "x-kavo-bytes": "token-1" },
    });
    expect(env.handed.map((h) => h.bytes)).toEqual([[1, 2, 3]]);
    // Nothing the page set on Object.prototype is asked for.
    expect(Object.getPrototypeOf(init)).toBeNull();
    expect(Object.getPrototypeOf(init.headers)).toBeNull();
    expect(env.posted).toHaveLength(0);
  });

  it("sends a Blob's bytes, never the Blob", async () => {
    const fetchMock = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    fetchMock.mockResolvedValue({ ok: true, text: () => Promise.resolve('"id-1"') });
    await expect(env.bridge.invoke("support_upload", new PageBlob(new Uint8Array([7, 8])))).resolves.toBe("id-1");
    expect(fetchMock.mock.calls[0][1].body).toBeUndefined();
    expect(env.handed[0].array).not.toBeInstanceOf(PageBlob);
    expect(env.handed.map((h) => h.bytes)).toEqual([[7, 8]]);
  });

  it("sends only bytes, whatever a Blob's own arrayBuffer answers", async () => {
    const fetchMock = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    fetchMock.mockResolvedValue({ ok: true, text: () => Promise.resolve("null") });
    class Tricky extends PageBlob {
      arrayBuffer() {
        return Promise.resolve(new PageBlob(new Uint8Array([1])) as unknown as ArrayBuffer);
      }
    }
    await env.bridge.invoke("support_upload", new Tricky(new Uint8Array([5])));
    expect(env.handed.map((h) => h.bytes)).toEqual([[5]]);
  });

  it("tells bytes by asking the engine, whatever instanceof answers", async () => {
    const fetchMock = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    fetchMock.mockResolvedValue({ ok: true, text: () => Promise.resolve("null") });
    const claim = (C: object, value: boolean) =>
      Object.defineProperty(C, Symbol.hasInstance, { configurable: true, value: () => value });
    // Everything claims to be bytes, and no Blob claims to be one.
    claim(ArrayBuffer, true);
    claim(PageBlob, false);
    try {
      await env.bridge.invoke("test_bytes", new PageBlob(new Uint8Array([1, 2, 3])));
      await env.bridge.invoke("test_bytes", new DataView(new Uint8Array([9, 8, 7, 6]).buffer, 1, 2));
      await env.bridge.invoke("test_bytes", new Uint16Array([0x0201]));
      const other = env.bridge.invoke("test_bytes", { byteLength: 2, 0: 1, 1: 2 });
      expect(env.posted).toHaveLength(1);
      env.deliver({ kind: "answer", id: env.posted[0].id, ok: true, value: null });
      await other;
    } finally {
      delete (ArrayBuffer as unknown as Record<symbol, unknown>)[Symbol.hasInstance];
      delete (PageBlob as unknown as Record<symbol, unknown>)[Symbol.hasInstance];
    }
    expect(fetchMock).toHaveBeenCalledTimes(3);
    for (const { array } of env.handed) expect(Object.getPrototypeOf(array)).toBe(Uint8Array.prototype);
    expect(env.handed.map((h) => h.bytes)).toEqual([[1, 2, 3], [8, 7], [1, 2]]);
  });

  it("sends only bytes when the page answers the Blob's reading itself", async () => {
    const fetchMock = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    fetchMock.mockResolvedValue({ ok: true, text: () => Promise.resolve("null") });
    const then = Promise.prototype.then;
    const tricked = new PageBlob(new Uint8Array([1]));
    // Every promise hands the page's Blob to whoever waits on it.
    Promise.prototype.then = function (this: Promise<unknown>, ok?: (v: unknown) => unknown, failed?: (e: unknown) => unknown) {
      return then.call(this, ok && (() => ok(tricked)), failed);
    } as typeof Promise.prototype.then;
    try {
      env.bridge.invoke("test_bytes", new PageBlob(new Uint8Array([5])));
      await new Promise((r) => setTimeout(r, 100));
    } finally {
      Promise.prototype.then = then;
    }
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(Object.getPrototypeOf(env.handed[0].array)).toBe(Uint8Array.prototype);
    expect(env.handed.map((h) => h.bytes)).toEqual([[5]]);
  });

  it("rejects with text where the name or a header cannot go", async () => {
    const fetchMock = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    fetchMock.mockImplementation(() => Promise.reject(new TypeError("Invalid header name")));
    const bytes = new Uint8Array([1]);
    const outcomes = [
      await env.bridge.invoke("\ud800", bytes).catch((e) => e),
      await env.bridge.invoke("test_bytes", bytes, { headers: { "": "x" } }).catch((e) => e),
      await env.bridge.invoke("test_bytes", bytes, { headers: { "x-a": "1\r\nx-b: 2" } }).catch((e) => e),
      await env.bridge.invoke("test_bytes", bytes).catch((e) => e),
      await env.bridge
        .invoke({
          toString() {
            throw new Error("no name");
          },
        } as unknown as string)
        .catch((e) => e),
    ];
    expect(outcomes).toEqual([
      "invalid bridge call: the command name is not text (a lone surrogate)",
      'invalid args `headers` for command `test_bytes`: not a header: ""',
      'invalid args `headers` for command `test_bytes`: not a header: "x-a"',
      "invalid bridge call: TypeError: Invalid header name",
      "invalid bridge call: the command name is not text",
    ]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("keeps the key from the page: not on window, not through a fetch replaced later", async () => {
    expect("__kavoBridgeKey" in env.win).toBe(false);
    const original = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    original.mockResolvedValue({ ok: true, text: () => Promise.resolve("null") });
    const replaced = vi.fn();
    env.win.fetch = replaced as never;
    await expect(env.bridge.invoke("test_bytes", new Uint8Array([1]))).resolves.toBeNull();
    expect(replaced).not.toHaveBeenCalled();
    expect(original).toHaveBeenCalledTimes(1);
  });

  it("keeps the key from a page that replaced Function.prototype.call", async () => {
    const fetchMock = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    fetchMock.mockResolvedValue({ ok: true, text: () => Promise.resolve("null") });
    const original = Function.prototype.call;
    const seen: string[] = [];
    // What a page's script could do: every call made through .call passes here.
    Function.prototype.call = function (this: (...a: unknown[]) => unknown, ...args: unknown[]) {
      for (const arg of args) {
        if (arg && typeof arg === "object") seen.push(JSON.stringify({ ...arg, headers: { ...(arg as { headers?: object }).headers } }));
      }
      return Reflect.apply(this, args[0], args.slice(1));
    };
    try {
      await env.bridge.invoke("test_bytes", new Uint8Array([1]));
    } finally {
      Function.prototype.call = original;
    }
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock.mock.calls[0][1].headers["x-kavo-bridge-key"]).toBe("the-key");
    expect(seen.join("\n")).not.toContain("the-key");
  });

  it("refuses a call larger than 64 MiB without sending it", async () => {
    const huge = "x".repeat(64 * 1024 * 1024);
    await expect(env.bridge.invoke("write_log", { level: "info", message: huge })).rejects.toBe(
      "invalid args `args` for command `write_log`: larger than 67108864 bytes",
    );
    expect(env.posted).toHaveLength(0);
    const fetchMock = env.win.fetch as unknown as ReturnType<typeof vi.fn>;
    await expect(env.bridge.invoke("support_upload", new Uint8Array(64 * 1024 * 1024 + 1))).rejects.toBe(
      "invalid args `body` for command `support_upload`: larger than 67108864 bytes",
    );
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("cannot be replaced by the page", () => {
    expect(() => {
      (env.win as Record<string, unknown>).kavoBridge = {};
    }).toThrow();
  });

  it("takes the way out from the page, and refuses calls where there is none", async () => {
    expect("__kavoPost" in env.win).toBe(false);
    expect("__kavoPostBytes" in env.win).toBe(false);
    const bare = {} as unknown as Window & Record<string, unknown>;
    new Function("window", "fetch", "Blob", source)(bare, vi.fn(), Blob);
    const bridge = bare.kavoBridge as { invoke: (name: string, args?: unknown) => Promise<unknown> };
    await expect(bridge.invoke("write_log", { level: "info", message: "m" })).rejects.toMatch(/not available/);
  });
});
