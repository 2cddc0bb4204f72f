import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AccountView } from "../backend/types";
import { initialAppState, useAppStore } from "../stores/app";
import { installDomPolyfills } from "../test/domPolyfills";
import { sampleSettings } from "../test/fakeBridge";
import { initialSupportState, useSupportStore } from "../stores/support";
import { initialUpdateState, useUpdateStore } from "../stores/update";
import { AccountMenu } from "./AccountMenu";

installDomPolyfills();

const account: AccountView = { id: "u", email: "mina@example.com", nickname: " mina ", hasPassword: true, banned: false, bannedReason: null };

beforeEach(() => {
  useAppStore.setState({ ...initialAppState, ready: true, platform: "linux", settings: sampleSettings });
  useSupportStore.setState(initialSupportState);
  useUpdateStore.setState(initialUpdateState);
});

async function openMenu() {
  render(<AccountMenu />);
  const trigger = screen.getByRole("button");
  trigger.focus();
  await userEvent.keyboard("{Enter}");
  await screen.findByRole("menu");
  return { trigger, items: () => screen.getAllByRole("menuitem").map((i) => i.textContent) };
}

describe("AccountMenu", () => {
  it("signed out: sign in first, then settings and support", async () => {
    useAppStore.setState({ account: null });
    const { trigger, items } = await openMenu();
    expect(trigger).toHaveTextContent("Not signed inSign in or sign up");
    expect(screen.getByRole("menu")).toHaveTextContent("One account for the app and the website.");
    expect(items()).toEqual(["Sign in or sign up", "SettingsCtrl+,", "Help & support"]);
    await userEvent.click(screen.getByRole("menuitem", { name: "Sign in or sign up" }));
    expect(useAppStore.getState()).toMatchObject({ settingsOpen: true, settingsPage: "account" });
  });

  it.each([
    [" mina ", "M"],
    ["😀Mina", "😀"],
    ["𠮷野", "𠮷"],
    ["🇯🇵 Kenji", "🇯🇵"],
  ])("the avatar of %j shows %s whole", (nickname, initial) => {
    useAppStore.setState({ account: { ...account, nickname } });
    render(<AccountMenu />);
    expect(document.querySelector("[data-avatar]")?.textContent).toBe(initial);
  });

  it("a saved sign-in the service did not confirm: the service is out of reach, not signed out", async () => {
    useAppStore.setState({ account: undefined, serviceReady: true, accountFailure: { code: "server_unreachable", detail: "Connection refused" } });
    const { trigger, items } = await openMenu();
    expect(trigger).toHaveTextContent("Kavo can't be reached");
    expect(trigger.textContent).not.toMatch(/Not signed in|Sign in or sign up/);
    expect(screen.getByRole("menu")).toHaveTextContent("Could not reach Kavo. Check your network or proxy settings.");
    expect(screen.getByRole("menu")).not.toHaveTextContent("Connection refused");
    expect(items()).toEqual(["SettingsCtrl+,", "Help & support"]);
  });

  it("offers no update, and shows no dot, once that version is installed and only the restart failed", async () => {
    useAppStore.setState({ account });
    useUpdateStore.setState({
      available: { version: "0.2.0", notes: "", mandatory: false, installable: true },
      phase: { kind: "restartFailed", error: { code: "update_restart", detail: null } },
    });
    const { items } = await openMenu();
    expect(screen.queryByRole("img", { name: "Update to 0.2.0", hidden: true })).toBeNull();
    expect(items()).toEqual(["SettingsCtrl+,", "Help & support", "Sign out"]);
  });

  it("signed in with an update and unread replies: every item in order, and the dots", async () => {
    const signOut = vi.fn(async () => {});
    useAppStore.setState({ account, signOut });
    useSupportStore.setState({ unread: 2 });
    useUpdateStore.setState({ available: { version: "0.2.0", notes: "", mandatory: false, installable: true } });
    const { trigger, items } = await openMenu();
    expect(trigger).toHaveTextContent("mina");
    expect(trigger.textContent).not.toContain("Sign in or sign up");
    // The avatar's dot names the update; the support item has its own dot.
    expect(screen.getByRole("img", { name: "Update to 0.2.0", hidden: true })).toBeInTheDocument();
    expect(screen.getByRole("img", { name: "New reply from customer service" })).toBeInTheDocument();
    expect(screen.getByText("M")).toBeInTheDocument();
    expect(screen.getByRole("menu")).toHaveTextContent("mina@example.com");
    expect(items()).toEqual(["SettingsCtrl+,", "Help & support", "Update to 0.2.0", "Sign out"]);
    await userEvent.click(screen.getByRole("menuitem", { name: "Update to 0.2.0" }));
    expect(useUpdateStore.getState().promptOpen).toBe(true);
    trigger.focus();
    await userEvent.keyboard("{Enter}");
    await userEvent.click(await screen.findByRole("menuitem", { name: /^Help & support/ }));
    expect(useSupportStore.getState().open).toBe(true);
    trigger.focus();
    await userEvent.keyboard("{Enter}");
    await userEvent.click(await screen.findByRole("menuitem", { name: "Sign out" }));
    expect(signOut).toHaveBeenCalledOnce();
  });

  it("shows the unread dot on the avatar when no update is available", async () => {
    useAppStore.setState({ account });
    useSupportStore.setState({ unread: 1 });
    render(<AccountMenu />);
    expect(screen.getByRole("img", { name: "New reply from customer service" })).toBeInTheDocument();
  });
});
