// The root's hooks that reach the support and update stores.
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { App } from "./App";
import type { AccountView } from "./backend/types";
import { initialAppState, useAppStore } from "./stores/app";
import { useConversationStore } from "./stores/conversation/store";
import { initialSupportState, useSupportStore } from "./stores/support";
import { CHECK_DELAY, CHECK_INTERVAL, initialUpdateState, useUpdateStore } from "./stores/update";
import { installFakeBridge, sampleBootstrap, type Handlers } from "./test/fakeBridge";

const account: AccountView = { id: "a1", email: "mina@example.com", nickname: "Mina", hasPassword: true, banned: false, bannedReason: null };
let bridge: ReturnType<typeof installFakeBridge>;

async function start(handlers: Handlers = {}) {
  bridge = installFakeBridge({
    bootstrap: () => sampleBootstrap(),
    account_status: () => account,
    is_fullscreen: () => false,
    support_unread: () => 2,
    check_for_update: () => null,
    ...handlers,
  });
  render(<App />);
  await act(async () => {});
}

beforeEach(() => {
  useAppStore.setState(initialAppState);
  useSupportStore.setState(initialSupportState);
  useUpdateStore.setState(initialUpdateState);
  useConversationStore.setState({ hydrate: async () => {}, attach: async () => {} });
});
afterEach(() => {
  bridge?.remove();
  vi.useRealTimers();
});

it("takes the unread count from the account's arrival and from every support-unread event", async () => {
  await start();
  expect(bridge.named("support_unread")).toHaveLength(1);
  expect(useSupportStore.getState().unread).toBe(2);
  await act(async () => bridge.emit("support-unread", 5));
  expect(useSupportStore.getState().unread).toBe(5);
});

it("refreshes the account, then the unread count, when the window gains focus", async () => {
  await start();
  const before = bridge.calls.length;
  await act(async () => window.dispatchEvent(new Event("focus")));
  expect(bridge.calls.slice(before).map((call) => call.name)).toEqual(["account_status", "support_unread"]);
});

it("checks for an update 5 seconds after it is ready, then every 6 hours", async () => {
  vi.useFakeTimers();
  await start();
  await act(async () => vi.advanceTimersByTime(CHECK_DELAY - 1));
  expect(bridge.named("check_for_update")).toHaveLength(0);
  await act(async () => vi.advanceTimersByTime(1));
  expect(bridge.named("check_for_update")).toEqual([{ name: "check_for_update", args: { language: "ko" } }]);
  await act(async () => vi.advanceTimersByTime(CHECK_INTERVAL));
  expect(bridge.named("check_for_update")).toHaveLength(2);
});

it("never checks by itself in a build without an update address", async () => {
  vi.useFakeTimers();
  await start({ bootstrap: () => sampleBootstrap({ checksForUpdates: false }) });
  await act(async () => vi.advanceTimersByTime(CHECK_DELAY + CHECK_INTERVAL * 2));
  expect(bridge.named("check_for_update")).toHaveLength(0);
});
