import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { backend } from "../backend";
import type { UpdateInfo, UpdateProgress } from "../backend/types";
import { useAppStore } from "./app";
import { CHECK_DELAY, CHECK_INTERVAL, initialUpdateState, offeredUpdate, startUpdateChecks, useUpdateStore } from "./update";
import { WEBSITE_URL } from "../settings/website";
import { LATER_KEY } from "./updateLater";

const hours = (n: number) => n * 60 * 60 * 1000;
const release = (version: string, mandatory = false, installable = true): UpdateInfo => ({
  version,
  notes: "Faster.",
  mandatory,
  installable,
});
const store = () => useUpdateStore.getState();

function putOff(version: string, ago: number) {
  window.localStorage.setItem(LATER_KEY, JSON.stringify({ version, at: Date.now() - ago }));
}

// A promise whose settling the test controls.
function pending<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  useUpdateStore.setState(initialUpdateState);
  useAppStore.setState({ interfaceLanguage: "ja" });
  window.localStorage.clear();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("check", () => {
  it("asks in the interface language and keeps what it found", async () => {
    const check = vi.spyOn(backend, "checkForUpdate").mockResolvedValue(release("1.2.0"));
    await store().check(false);
    expect(check).toHaveBeenCalledWith("ja");
    expect(store()).toMatchObject({ available: release("1.2.0"), phase: { kind: "idle" }, promptOpen: true, upToDate: false });
  });

  it.each([
    ["an automatic check of a version put off 3 hours ago stays quiet", "1.2.0", false, false, false],
    ["a manual check opens it anyway", "1.2.0", true, false, true],
    ["a newer version than the one put off opens", "1.2.1", false, false, true],
    ["a mandatory update opens", "1.2.0", false, true, true],
  ])("%s", async (_, version, manual, mandatory, opens) => {
    putOff("1.2.0", hours(3));
    vi.spyOn(backend, "checkForUpdate").mockResolvedValue(release(version, mandatory));
    await store().check(manual);
    expect(store().promptOpen).toBe(opens);
    expect(store().available?.version).toBe(version);
  });

  it("a put-off older than 24 hours no longer holds", async () => {
    putOff("1.2.0", hours(24) + 1);
    vi.spyOn(backend, "checkForUpdate").mockResolvedValue(release("1.2.0"));
    await store().check(false);
    expect(store().promptOpen).toBe(true);
  });

  it("no update: up to date only after a manual check, and an open dialog stays open", async () => {
    vi.spyOn(backend, "checkForUpdate").mockResolvedValue(null);
    useUpdateStore.setState({ promptOpen: true });
    await store().check(false);
    expect(store()).toMatchObject({ available: null, upToDate: false, promptOpen: true });
    await store().check(true);
    expect(store().upToDate).toBe(true);
  });

  it("a failed manual check shows its error; an automatic one only warns in English", async () => {
    const failure = { code: "update_network", detail: "timed out" };
    vi.spyOn(backend, "checkForUpdate").mockRejectedValue(failure);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await store().check(true);
    expect(store().phase).toEqual({ kind: "failed", error: failure });
    expect(warn).not.toHaveBeenCalled();

    await store().check(false);
    expect(store().phase).toEqual({ kind: "idle" });
    expect(warn).toHaveBeenCalledWith(
      "Could not check for updates:",
      "Could not reach the update server. Check your connection and try again. (timed out)",
    );
  });

  it("a manual check in a build without updates says so; an automatic one stays silent", async () => {
    vi.spyOn(backend, "checkForUpdate").mockRejectedValue({ code: "updates_unavailable", detail: null });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await store().check(false);
    expect(store().phase).toEqual({ kind: "idle" });
    expect(warn).not.toHaveBeenCalled();
    await store().check(true);
    expect(store().phase).toEqual({ kind: "failed", error: { code: "updates_unavailable", detail: null } });
  });

  it("does not start while a check runs", async () => {
    const answer = pending<UpdateInfo | null>();
    const check = vi.spyOn(backend, "checkForUpdate").mockReturnValue(answer.promise);
    const first = store().check(false);
    await store().check(true);
    expect(check).toHaveBeenCalledTimes(1);
    answer.resolve(null);
    await first;
  });

  it("does not start while installing", async () => {
    useUpdateStore.setState({ available: release("1.2.0") });
    vi.spyOn(backend, "installUpdate").mockReturnValue(new Promise(() => {}));
    const check = vi.spyOn(backend, "checkForUpdate").mockResolvedValue(release("1.2.0"));
    void store().install();
    await store().check(false);
    await store().check(true);
    expect(check).not.toHaveBeenCalled();
    expect(store().phase).toEqual({ kind: "installing", progress: null });
  });

  it("an install started during a check keeps its phase when the check answers", async () => {
    useUpdateStore.setState({ available: release("1.2.0"), promptOpen: true });
    const answer = pending<UpdateInfo | null>();
    vi.spyOn(backend, "checkForUpdate").mockReturnValue(answer.promise);
    vi.spyOn(backend, "installUpdate").mockReturnValue(new Promise(() => {}));
    const checking = store().check(false);
    void store().install();
    answer.resolve(release("1.2.0"));
    await checking;
    expect(store().phase.kind).toBe("installing");
  });
});

describe("later", () => {
  it("remembers the version for a day and closes the dialog", async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 11, 14, 12), toFake: ["Date"] });
    useUpdateStore.setState({ available: release("1.2.0"), promptOpen: true, phase: { kind: "failed", error: { code: "x", detail: null } } });
    store().later();
    expect(JSON.parse(window.localStorage.getItem(LATER_KEY)!)).toEqual({ version: "1.2.0", at: Date.UTC(2026, 11, 14, 12) });
    expect(store()).toMatchObject({ promptOpen: false, phase: { kind: "idle" } });
  });

  it("does nothing for a mandatory update", () => {
    useUpdateStore.setState({ available: release("1.2.0", true), promptOpen: true });
    store().later();
    expect(window.localStorage.getItem(LATER_KEY)).toBeNull();
    expect(store().promptOpen).toBe(true);
  });

  it("still closes the dialog when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    useUpdateStore.setState({ available: release("1.2.0"), promptOpen: true });
    store().later();
    expect(store().promptOpen).toBe(false);
  });
});

describe("install", () => {
  it("each progress message becomes the installing phase's progress", async () => {
    const steps: UpdateProgress[] = [
      { kind: "downloading", received: 3000, total: 4000 },
      { kind: "installing" },
    ];
    const seen: unknown[] = [];
    vi.spyOn(backend, "installUpdate").mockImplementation(async (onProgress) => {
      for (const step of steps) {
        onProgress(step);
        seen.push(store().phase);
      }
      return new Promise<null>(() => {});
    });
    void store().install();
    await Promise.resolve();
    expect(seen).toEqual(steps.map((progress) => ({ kind: "installing", progress })));
  });

  it("a failure becomes the failed phase, and showing the dialog again clears it", async () => {
    vi.spyOn(backend, "installUpdate").mockRejectedValue({ code: "update_signature", detail: "bad" });
    await store().install();
    expect(store().phase).toEqual({ kind: "failed", error: { code: "update_signature", detail: "bad" } });
    store().showPrompt();
    expect(store()).toMatchObject({ promptOpen: true, phase: { kind: "idle" } });
  });
});

describe("a release the app cannot install itself", () => {
  it.each([
    ["an optional one is put off like Later", false, true],
    ["a mandatory one only closes", true, false],
  ])("%s once the website is opened", async (_name, mandatory, putOff) => {
    vi.useFakeTimers({ now: Date.UTC(2026, 11, 14, 12), toFake: ["Date"] });
    const open = vi.spyOn(backend, "openUrl").mockResolvedValue(null);
    useUpdateStore.setState({ available: release("1.2.0", mandatory, false), promptOpen: true });
    await store().openWebsite();
    expect(open).toHaveBeenCalledWith(WEBSITE_URL + "/");
    expect(store().promptOpen).toBe(false);
    expect(window.localStorage.getItem(LATER_KEY) !== null).toBe(putOff);
  });

  it("a mandatory one can be closed without a put-off", () => {
    useUpdateStore.setState({ available: release("1.2.0", true, false), promptOpen: true });
    store().dismiss();
    expect(store().promptOpen).toBe(false);
    expect(window.localStorage.getItem(LATER_KEY)).toBeNull();
  });
});

describe("a failed restart after the install", () => {
  it("is its own phase: shown, closable, kept by the dialog and by checks", async () => {
    vi.spyOn(backend, "installUpdate").mockRejectedValue({ code: "update_restart", detail: "no such file" });
    const check = vi.spyOn(backend, "checkForUpdate").mockResolvedValue(release("1.2.0"));
    useUpdateStore.setState({ available: release("1.2.0", true), promptOpen: true });
    await store().install();
    const phase = { kind: "restartFailed", error: { code: "update_restart", detail: "no such file" } };
    expect(store().phase).toEqual(phase);
    store().dismiss();
    expect(store()).toMatchObject({ promptOpen: false, phase });
    // The version in place is no longer offered.
    expect(offeredUpdate(store())).toBeNull();
    await store().check(true);
    expect(check).not.toHaveBeenCalled();
    store().showPrompt();
    expect(store()).toMatchObject({ promptOpen: true, phase });
  });
});

describe("automatic checks", () => {
  it("run 5 seconds after start and then every 6 hours", () => {
    vi.useFakeTimers();
    const check = vi.fn();
    const stop = startUpdateChecks(check);
    vi.advanceTimersByTime(CHECK_DELAY - 1);
    expect(check).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(check).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(CHECK_INTERVAL);
    expect(check).toHaveBeenCalledTimes(2);
    stop();
    vi.advanceTimersByTime(CHECK_INTERVAL * 2);
    expect(check).toHaveBeenCalledTimes(2);
  });
});
