import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installLogForwarding } from "./forward";
import { logMessage } from "./message";

describe("logMessage", () => {
  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;
  it.each([
    ["an error object", [new RangeError("too far")], "RangeError: too far"],
    ["text as it is", ["Could not save settings", " two  spaces "], "Could not save settings  two  spaces "],
    ["other values as JSON", [{ code: "storage", detail: null }, 3, null], '{"code":"storage","detail":null} 3 null'],
    ["an unserialisable value in its plain form", [cyclic, 10n, undefined], "[object Object] 10 undefined"],
  ])("%s", (_name, args, message) => {
    expect(logMessage(args)).toBe(message);
  });
});

describe("installLogForwarding", () => {
  let sink: { error: ReturnType<typeof vi.fn>; warn: ReturnType<typeof vi.fn> };
  let out: Console;
  let uninstall: () => void;
  let written: [string, string][];
  let finish: Array<(ok: boolean) => void>;

  beforeEach(() => {
    sink = { error: vi.fn(), warn: vi.fn() };
    out = { ...sink } as unknown as Console;
    written = [];
    finish = [];
    const writeLog = (level: string, message: string) => {
      written.push([level, message]);
      return new Promise((resolve, reject) => finish.push((ok) => (ok ? resolve(null) : reject("no log"))));
    };
    uninstall = installLogForwarding(writeLog, window, out);
  });
  afterEach(() => uninstall());

  it("forwards errors and warnings after they reach the console", async () => {
    out.error("Could not save settings", { code: "storage", detail: null });
    expect(sink.error).toHaveBeenCalledWith("Could not save settings", { code: "storage", detail: null });
    finish[0](true);
    await Promise.resolve();
    await Promise.resolve();
    out.warn(new Error("careful"));
    expect(written).toEqual([
      ["error", 'Could not save settings {"code":"storage","detail":null}'],
      ["warn", "Error: careful"],
    ]);
  });

  it("a message raised while one is in flight reaches the console only", async () => {
    out.error("first");
    out.error("second");
    expect(sink.error).toHaveBeenCalledTimes(2);
    expect(written).toEqual([["error", "first"]]);
    finish[0](false); // a failed forward is dropped
    await vi.waitFor(() => {
      out.warn("third");
      expect(written).toEqual([["error", "first"], ["warn", "third"]]);
    });
  });

  it("forwards uncaught errors and unhandled rejections", () => {
    window.dispatchEvent(
      new ErrorEvent("error", { error: new TypeError("x is undefined"), message: "TypeError: x is undefined", filename: "kavo://localhost/assets/index.js", lineno: 12 }),
    );
    finish[0](true);
    expect(written[0]).toEqual(["error", "Uncaught x is undefined kavo://localhost/assets/index.js:12"]);
  });

  it("forwards an unhandled rejection with its reason", async () => {
    const event = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.defineProperty(event, "reason", { value: { code: "unknown", detail: "boom" } });
    window.dispatchEvent(event);
    expect(written[0]).toEqual(["error", 'Unhandled rejection {"code":"unknown","detail":"boom"}']);
  });

  it("a log call that throws at once is dropped and frees the way", () => {
    uninstall();
    let throws = true;
    uninstall = installLogForwarding(
      (level, message) => {
        if (throws) throw new Error("no bridge");
        written.push([level, message]);
        return Promise.resolve(null);
      },
      window,
      out,
    );
    out.error("lost");
    throws = false;
    out.error("kept");
    expect(written).toEqual([["error", "kept"]]);
  });
});
