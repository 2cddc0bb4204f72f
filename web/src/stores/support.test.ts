import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { backend } from "../backend";
import type { AccountView } from "../backend/types";
import { useAppStore } from "./app";
import { initialSupportState, useSupportStore } from "./support";

const account: AccountView = {
  id: "a1",
  email: "mina@example.com",
  nickname: "Mina",
  hasPassword: true,
  banned: false,
  bannedReason: null,
};

beforeEach(() => {
  useSupportStore.setState(initialSupportState);
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe("refreshUnread", () => {
  it("signed out sets the count to 0 without asking", async () => {
    useAppStore.setState({ account: null });
    useSupportStore.setState({ unread: 3 });
    const unread = vi.spyOn(backend, "supportUnread");
    await useSupportStore.getState().refreshUnread();
    expect(useSupportStore.getState().unread).toBe(0);
    expect(unread).not.toHaveBeenCalled();
  });

  it("while the account is unknown (the service out of reach) keeps the count without asking", async () => {
    useAppStore.setState({ account: undefined, accountFailure: { code: "server_unreachable", detail: null } });
    useSupportStore.setState({ unread: 3 });
    const unread = vi.spyOn(backend, "supportUnread");
    await useSupportStore.getState().refreshUnread();
    expect(useSupportStore.getState().unread).toBe(3);
    expect(unread).not.toHaveBeenCalled();
  });

  it("signed in takes the program's count", async () => {
    useAppStore.setState({ account });
    vi.spyOn(backend, "supportUnread").mockResolvedValue(2);
    await useSupportStore.getState().refreshUnread();
    expect(useSupportStore.getState().unread).toBe(2);
  });

  it("a failure leaves the count as it was", async () => {
    useAppStore.setState({ account });
    useSupportStore.setState({ unread: 1 });
    vi.spyOn(backend, "supportUnread").mockRejectedValue({ code: "server_unreachable", detail: "down" });
    await useSupportStore.getState().refreshUnread();
    expect(useSupportStore.getState().unread).toBe(1);
  });
});
