import { renderHook } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { backend } from "../backend";
import type { AccountView } from "../backend/types";
import { useAppStore } from "../stores/app";
import { useSupportStore } from "../stores/support";
import { useUnreadOnSignIn } from "./useUnreadOnSignIn";

const account: AccountView = { id: "a1", email: "mina@example.com", nickname: "Mina", hasPassword: true, banned: false, bannedReason: null };

afterEach(() => vi.restoreAllMocks());

it("fetches the unread count when the account turns from absent to present, not on other changes", async () => {
  useAppStore.setState({ account: undefined });
  const unread = vi.spyOn(backend, "supportUnread").mockResolvedValue(2);
  renderHook(() => useUnreadOnSignIn());
  useAppStore.setState({ account: null });
  expect(unread).not.toHaveBeenCalled();
  useAppStore.setState({ account });
  expect(unread).toHaveBeenCalledTimes(1);
  useAppStore.setState({ account: { ...account, nickname: "Mina K" } });
  expect(unread).toHaveBeenCalledTimes(1);
  await vi.waitFor(() => expect(useSupportStore.getState().unread).toBe(2));
});
