import { act, cleanup, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appState, fakeProgram, renderWithKit, sampleAccount, tearDown } from "../settings/testing";
import { useAppStore } from "../stores/app";
import type { installFakeBridge } from "../test/fakeBridge";
import { AccountTab } from "./AccountTab";

let bridge: ReturnType<typeof installFakeBridge>;
beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  tearDown(bridge);
  vi.useRealTimers();
});

function start(account = sampleAccount) {
  bridge = fakeProgram({
    account_status: () => useAppStore.getState().account,
    rename_account: ({ nickname }) => ({ ...useAppStore.getState().account, nickname }),
    sign_out: () => null,
    send_sign_in_code: () => null,
    change_password: () => ({ ...useAppStore.getState().account, hasPassword: true }),
  });
  appState({ account });
  renderWithKit(<AccountTab active />);
  return userEvent.setup({ advanceTimers: (ms) => vi.advanceTimersByTime(ms) });
}

describe("AccountCard", () => {
  it("shows the account and its rows, and signs out to the sign-in form", async () => {
    const user = start();
    expect(screen.getByText("ann")).toBeInTheDocument();
    expect(document.querySelector("[data-avatar]")).toHaveTextContent(/^A$/);
    expect(screen.getByText("ann@example.com")).toBeInTheDocument();
    expect(screen.getByText("acc-1")).toBeInTheDocument();
    expect(screen.getByText("Set")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Sign out" }));
    expect(await screen.findByRole("heading", { name: "Sign in to Kavo" })).toBeInTheDocument();
    expect(useAppStore.getState().account).toBeNull();
  });

  it.each([
    ["😀Mina", "😀"],
    ["𠮷野", "𠮷"],
    ["👩‍👩‍👧 family", "👩‍👩‍👧"],
  ])("the avatar of %s shows %s whole", (nickname, initial) => {
    start({ ...sampleAccount, nickname });
    expect(document.querySelector("[data-avatar]")?.textContent).toBe(initial);
  });

  it.each([
    ["   ", null],
    [" Ann ", "Ann"],
  ])("renaming to %j stores %j", async (typed, stored) => {
    const user = start();
    await user.click(screen.getByRole("button", { name: "Change nickname" }));
    const field = screen.getByRole("textbox", { name: "Nickname" });
    expect(field).toHaveFocus();
    await user.clear(field);
    await user.type(field, `${typed}{Enter}`);
    if (stored === null) {
      expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
      expect(bridge.named("rename_account")).toHaveLength(0);
    } else {
      await waitFor(() => expect(screen.queryByRole("textbox", { name: "Nickname" })).toBeNull());
      expect(bridge.named("rename_account").map((call) => call.args)).toEqual([{ nickname: stored }]);
      expect(screen.getByText(stored)).toBeInTheDocument();
    }
  });

  it("shows a refused nickname's text and keeps the field", async () => {
    const user = start();
    bridge.remove();
    bridge = fakeProgram({
      rename_account: () => {
        throw { code: "nickname_invalid", detail: null };
      },
    });
    await user.click(screen.getByRole("button", { name: "Change nickname" }));
    await user.type(screen.getByRole("textbox", { name: "Nickname" }), "x{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("A nickname is 1 to 20 characters.");
    expect(screen.getByRole("textbox", { name: "Nickname" })).toHaveValue("annx");
  });

  it("without a password offers to set one; Save waits for a code even with 6 digits typed", async () => {
    const user = start({ ...sampleAccount, hasPassword: false });
    expect(screen.getByText("Not set: you sign in with an email code")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Set password" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText("We'll send a code to ann@example.com.")).toBeInTheDocument();
    const save = within(dialog).getByRole("button", { name: "Save" });
    await user.type(within(dialog).getByLabelText("6-digit code", { selector: "input" }), "123456");
    await user.type(within(dialog).getByPlaceholderText("Password (at least 8 characters)"), "12345678");
    expect(save).toBeDisabled();

    await user.click(within(dialog).getByRole("button", { name: "Get code" }));
    await waitFor(() => expect(within(dialog).getByRole("button", { name: "Send a new code · 60s" })).toBeDisabled());
    expect(bridge.named("send_sign_in_code").map((call) => call.args)).toEqual([
      { email: "ann@example.com", language: "en", purpose: "RESET_PASSWORD" },
    ]);
    expect(save).toBeEnabled();
    await user.click(save);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(bridge.named("change_password").map((call) => call.args)).toEqual([{ code: "123456", password: "12345678" }]);
    expect(screen.getByText("Set")).toBeInTheDocument();
  });

  it.each([
    ["the dialog closed", false],
    ["Settings closed", true],
  ])("reopened within the minute after %s, the password dialog shows the running countdown and takes the code sent", async (_, settingsClosed) => {
    const user = start();
    await user.click(screen.getByRole("button", { name: "Change password" }));
    let dialog = await screen.findByRole("dialog");
    await user.click(within(dialog).getByRole("button", { name: "Get code" }));
    await waitFor(() => expect(within(dialog).getByRole("button", { name: "Send a new code · 60s" })).toBeDisabled());
    await user.type(within(dialog).getByLabelText("6-digit code", { selector: "input" }), "123");
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    if (settingsClosed) {
      // The Account page goes with the settings dialog, and comes back with it.
      cleanup();
      renderWithKit(<AccountTab active />);
    }

    await act(async () => vi.advanceTimersByTime(18_000));
    await user.click(screen.getByRole("button", { name: "Change password" }));
    dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByRole("button", { name: "Send a new code · 42s" })).toBeDisabled();
    expect(within(dialog).getByLabelText("6-digit code", { selector: "input" })).toHaveValue("");
    await user.type(within(dialog).getByLabelText("6-digit code", { selector: "input" }), "123456");
    await user.type(within(dialog).getByPlaceholderText("Password (at least 8 characters)"), "12345678");
    expect(within(dialog).getByRole("button", { name: "Save" })).toBeEnabled();
    expect(bridge.named("send_sign_in_code")).toHaveLength(1);
  });

  it("after the minute, the password dialog asks for a code afresh", async () => {
    const user = start();
    await user.click(screen.getByRole("button", { name: "Change password" }));
    const dialog = await screen.findByRole("dialog");
    await user.click(within(dialog).getByRole("button", { name: "Get code" }));
    await waitFor(() => expect(within(dialog).getByRole("button", { name: "Send a new code · 60s" })).toBeDisabled());
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    cleanup();
    await act(async () => vi.advanceTimersByTime(61_000));
    renderWithKit(<AccountTab active />);
    await user.click(await screen.findByRole("button", { name: "Change password" }));
    expect(within(await screen.findByRole("dialog")).getByRole("button", { name: "Get code" })).toBeEnabled();
  });

  it("shows why a banned account was stopped", () => {
    start({ ...sampleAccount, banned: true, bannedReason: "spam" });
    expect(screen.getByText("Your account has been stopped")).toBeInTheDocument();
    expect(screen.getByText(/Reason: spam\./)).toBeInTheDocument();
  });
});
