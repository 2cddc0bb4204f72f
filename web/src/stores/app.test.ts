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
    languageChanged: () => {},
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

  it("has the conversation translated into the user's language when it changes, and only then", async () => {
    useConversationStore.setState({ languageChanged: () => void conversationCalls.push("languageChanged") });
    await useAppStore.getState().update({ nativeLanguage: sampleSettings.nativeLanguage });
    expect(conversationCalls).toEqual([]);
    await useAppStore.getState().update({ nativeLanguage: sampleSettings.nativeLanguage === "ko" ? "ja" : "ko" });
    expect(conversationCalls).toEqual(["languageChanged"]);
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

  it("keeps why a change was not saved until one is, or the dialog opens again", async () => {
    bridge.remove();
    bridge = installFakeBridge({
      update_settings: () => {
        throw { code: "settings_not_saved", detail: "No space left on device" };
      },
    });
    await useAppStore.getState().update({ followsSessions: true });
    expect(useAppStore.getState().settings.followsSessions).toBe(false);
    expect(useAppStore.getState().settingsFailure).toEqual({ code: "settings_not_saved", detail: "No space left on device" });
    expect(conversationCalls).toEqual([]);
    bridge.remove();
    bridge = installFakeBridge({
      update_settings: ({ settings }) => ({ interfaceLanguage: "ja", hasApiKey: false, serviceReady: true, settings }),
    });
    await useAppStore.getState().update({ showsOriginals: true });
    expect(useAppStore.getState().settingsFailure).toBeNull();

    useAppStore.setState({ settingsFailure: { code: "settings_not_saved", detail: null }, settingsOpen: false });
    useAppStore.getState().showSettings(true);
    expect(useAppStore.getState().settingsFailure).toBeNull();
  });
});

describe("the account", () => {
  // A saved sign-in (serviceReady with the hosted provider) that the service
  // cannot confirm is not a signed-out computer.
  it.each([
    ["never known, a sign-in saved", undefined, undefined, "hosted", true],
    ["never known, none saved", null, undefined, "hosted", false],
    ["never known, another provider", null, undefined, "custom", true],
    ["known before", account, account, "hosted", true],
  ])("a failed refresh, %s, leaves the account as %j", async (_name, after, before, provider, ready) => {
    const failure = { code: "server_unreachable", detail: "timeout" };
    useAppStore.setState({ account: before, settings: { ...sampleSettings, provider }, serviceReady: ready });
    bridge = installFakeBridge({ account_status: () => { throw failure; } });
    await useAppStore.getState().refreshAccount();
    expect(useAppStore.getState()).toMatchObject({ account: after, serviceReady: ready, accountFailure: failure });
    expect(console.warn).toHaveBeenCalledWith("Could not refresh the account", failure);
  });

  it("an answer after a failure clears the failure", async () => {
    useAppStore.setState({ account: undefined, settings: sampleSettings, serviceReady: true, accountFailure: { code: "server_unreachable", detail: null } });
    bridge = installFakeBridge({ account_status: () => account });
    await useAppStore.getState().refreshAccount();
    expect(useAppStore.getState()).toMatchObject({ account, accountFailure: null });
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
