import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, sampleBootstrap, sampleSettings } from "../test/fakeBridge";
import { initialAppState, useAppStore } from "./app";
import { useConversationStore } from "./conversation/store";

const account = { id: "a1", email: "a@b.c", nickname: "A", hasPassword: true, banned: false, bannedReason: null };

let bridge: ReturnType<typeof installFakeBridge>;
let conversationCalls: string[];

beforeEach(() => {
  useAppStore.setState(initialAppState);
  conversationCalls = [];
  useConversationStore.setState({
    hydrate: async (list) => void conversationCalls.push(`hydrate ${list.length}`),
    attach: async () => void conversationCalls.push("attach"),
    receive: async (text) => void conversationCalls.push(`receive ${text}`),
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  bridge?.remove();
  vi.restoreAllMocks();
});

describe("load", () => {
  it("takes every key of the answer but the three, then hydrates, attaches and receives in order", async () => {
    const boot = sampleBootstrap({
      conversations: [{ id: "c1", title: "t", updated: "2026-01-01T00:00:00.000Z", agent: null, project: null }],
      incomingText: "picked up",
      devBuild: true,
      checksForUpdates: false,
      models: ["m"],
    });
    bridge = installFakeBridge({ bootstrap: () => boot, account_status: () => account });
    await useAppStore.getState().load();
    const state = useAppStore.getState();
    expect(state.ready).toBe(true);
    for (const key of ["interfaceLanguage", "hasApiKey", "serviceReady", "settings", "languages", "models", "platform", "version", "devBuild", "checksForUpdates"] as const)
      expect(state[key], key).toEqual(boot[key]);
    for (const key of ["conversations", "openSettings", "incomingText"]) expect(state).not.toHaveProperty(key);
    expect(state.settingsOpen).toBe(false);
    expect(conversationCalls).toEqual(["hydrate 1", "attach", "receive picked up"]);
    await vi.waitFor(() => expect(useAppStore.getState().account).toEqual(account));
  });

  it.each([
    ["the first run", { settings: { ...sampleSettings, hasCompletedSetup: false } }],
    ["a waiting settings item", { openSettings: true }],
  ])("opens Settings on %s", async (_name, overrides) => {
    bridge = installFakeBridge({ bootstrap: () => sampleBootstrap(overrides), account_status: () => null });
    await useAppStore.getState().load();
    expect(useAppStore.getState()).toMatchObject({ settingsOpen: true, settingsPage: null });
    expect(conversationCalls).toEqual(["hydrate 0", "attach"]);
  });

  it("stays not ready when bootstrap fails", async () => {
    bridge = installFakeBridge({ bootstrap: () => { throw "no state"; } });
    await expect(useAppStore.getState().load()).rejects.toBe("no state");
    expect(useAppStore.getState().ready).toBe(false);
    expect(conversationCalls).toEqual([]);
  });
});

describe("update", () => {
  beforeEach(async () => {
    bridge = installFakeBridge({
      bootstrap: () => sampleBootstrap(),
      account_status: () => account,
      update_settings: ({ settings }) => ({
        interfaceLanguage: "ja",
        hasApiKey: false,
        serviceReady: true,
        settings: { ...(settings as object), aiLanguage: "en" },
      }),
    });
    await useAppStore.getState().load();
    conversationCalls = [];
  });

  it("shows the merged settings at once, sends them whole and takes the answer", async () => {
    const pending = useAppStore.getState().update({ showsOriginals: true });
    expect(useAppStore.getState().settings.showsOriginals).toBe(true);
    await pending;
    expect(bridge.named("update_settings")[0].args).toEqual({ settings: { ...sampleSettings, showsOriginals: true } });
    expect(useAppStore.getState().interfaceLanguage).toBe("ja");
    expect(conversationCalls).toEqual([]);
  });

  it("attaches when following is switched on", async () => {
    await useAppStore.getState().update({ followsSessions: true });
    expect(conversationCalls).toEqual(["attach"]);
  });

  it("puts the old value back when the program refuses, and logs it", async () => {
    bridge.remove();
    bridge = installFakeBridge({ update_settings: () => { throw { code: "storage", detail: "disk full" }; } });
    await useAppStore.getState().update({ showsOriginals: true });
    expect(useAppStore.getState().settings).toEqual(sampleSettings);
    expect(console.error).toHaveBeenCalledWith("Could not save settings", { code: "storage", detail: "disk full" });
    expect(conversationCalls).toEqual([]);
  });
});

describe("the account", () => {
  it.each([
    ["never known", undefined, null],
    ["known before", account, account],
  ])("a failed refresh leaves it %s as %j", async (_name, before, after) => {
    useAppStore.setState({ account: before, settings: sampleSettings, serviceReady: true });
    bridge = installFakeBridge({ account_status: () => { throw { code: "server_unreachable", detail: "timeout" }; } });
    await useAppStore.getState().refreshAccount();
    expect(useAppStore.getState().account).toEqual(after);
    expect(useAppStore.getState().serviceReady).toBe(true);
    expect(console.warn).toHaveBeenCalledWith("Could not refresh the account", { code: "server_unreachable", detail: "timeout" });
  });

  it.each([
    ["hosted", null, false],
    ["hosted", account, true],
    ["custom", null, true],
  ])("with the provider %s an answer of %j makes serviceReady %s", async (provider, answer, ready) => {
    useAppStore.setState({ settings: { ...sampleSettings, provider }, serviceReady: true });
    bridge = installFakeBridge({ account_status: () => answer });
    await useAppStore.getState().refreshAccount();
    expect(useAppStore.getState()).toMatchObject({ account: answer, serviceReady: ready });
  });

  it("signs in and out", async () => {
    useAppStore.setState({ settings: sampleSettings, serviceReady: false, account: null });
    useAppStore.getState().signedIn(account);
    expect(useAppStore.getState()).toMatchObject({ account, serviceReady: true });
    bridge = installFakeBridge({ sign_out: () => null });
    await useAppStore.getState().signOut();
    expect(useAppStore.getState()).toMatchObject({ account: null, serviceReady: false });
  });

  it("a failed sign-out goes to the caller and keeps the account", async () => {
    useAppStore.setState({ settings: sampleSettings, account });
    bridge = installFakeBridge({ sign_out: () => { throw { code: "server_unreachable", detail: null }; } });
    await expect(useAppStore.getState().signOut()).rejects.toEqual({ code: "server_unreachable", detail: null });
    expect(useAppStore.getState().account).toEqual(account);
  });
});

describe("showSettings", () => {
  it("opens on a page, and closing the first time marks the setup done", async () => {
    bridge = installFakeBridge({
      bootstrap: () => sampleBootstrap({ settings: { ...sampleSettings, hasCompletedSetup: false } }),
      account_status: () => null,
      update_settings: ({ settings }) => ({ interfaceLanguage: "ko", hasApiKey: false, serviceReady: false, settings }),
    });
    await useAppStore.getState().load();
    useAppStore.getState().showSettings(true, "tabAccount");
    expect(useAppStore.getState()).toMatchObject({ settingsOpen: true, settingsPage: "tabAccount" });
    useAppStore.getState().showSettings(false);
    expect(useAppStore.getState()).toMatchObject({ settingsOpen: false, settingsPage: null });
    await vi.waitFor(() => expect(useAppStore.getState().settings.hasCompletedSetup).toBe(true));
    expect(bridge.named("update_settings")).toHaveLength(1);
    useAppStore.getState().showSettings(true);
    useAppStore.getState().showSettings(false);
    expect(bridge.named("update_settings")).toHaveLength(1);
  });
});

describe("setApiKey", () => {
  it("hands the refusal to the caller", async () => {
    bridge = installFakeBridge({ set_api_key: () => { throw { code: "credential_store", detail: "a release build keeps no keys" }; } });
    await expect(useAppStore.getState().setApiKey("k")).rejects.toMatchObject({ code: "credential_store" });
  });
});
