import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { useAppStore } from "../stores/app";
import type { installFakeBridge } from "../test/fakeBridge";
import { SettingsDialog } from "./SettingsDialog";
import { appState, fakeProgram, renderWithKit, sampleAccount, tearDown } from "./testing";

let bridge: ReturnType<typeof installFakeBridge> | undefined;
afterEach(() => tearDown(bridge));

const currentTab = () => document.querySelector("[aria-current=page]")?.getAttribute("data-tab");
const tabNames = () => Array.from(document.querySelectorAll("[data-tab]"), (tab) => tab.getAttribute("data-tab"));

describe("SettingsDialog", () => {
  it.each([
    ["a page given", "shortcuts", true, "hosted", "shortcuts"],
    ["service ready", null, true, "hosted", "general"],
    ["hosted and not ready", null, false, "hosted", "account"],
    ["another provider not ready", null, false, "custom", "service"],
  ])("opens at the first tab: %s", async (_, page, serviceReady, provider, expected) => {
    bridge = fakeProgram();
    appState({ serviceReady, settings: { provider } });
    renderWithKit(<SettingsDialog />);
    act(() => useAppStore.getState().showSettings(true, page));
    expect(await screen.findByRole("dialog")).toBeInTheDocument();
    expect(document.querySelector("[data-settings-page]")?.getAttribute("data-settings-page")).toBe(expected);
    if (expected !== "service") expect(currentTab()).toBe(expected);
  });

  it("lists the Service tab only in a development build, and the page of a hand-set provider without its heading", async () => {
    bridge = fakeProgram();
    appState({ serviceReady: false, settings: { provider: "custom" } });
    renderWithKit(<SettingsDialog />);
    act(() => useAppStore.getState().showSettings(true));
    await screen.findByRole("dialog");
    expect(tabNames()).toEqual(["general", "account", "shortcuts", "about"]);
    expect(screen.getByText("Translation service")).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Service" })).toBeNull();

    act(() => useAppStore.getState().showSettings(false));
    act(() => useAppStore.setState({ devBuild: true }));
    act(() => useAppStore.getState().showSettings(true));
    await screen.findByRole("dialog");
    expect(tabNames()).toEqual(["general", "account", "shortcuts", "service", "about"]);
    expect(screen.getByRole("heading", { name: "Service" })).toBeInTheDocument();
  });

  it("chooses the tab anew at each opening and takes no focus", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram();
    appState({ account: sampleAccount });
    renderWithKit(<SettingsDialog />);
    act(() => useAppStore.getState().showSettings(true));
    await screen.findByRole("dialog");
    expect(document.activeElement).toBe(document.body);
    await user.click(screen.getByRole("button", { name: "About" }));
    expect(currentTab()).toBe("about");
    expect(screen.getByRole("heading", { name: "About" })).toBeInTheDocument();
    act(() => useAppStore.getState().showSettings(false));
    act(() => useAppStore.getState().showSettings(true));
    await screen.findByRole("dialog");
    expect(currentTab()).toBe("general");
  });

  it("marks the first-run setup completed when closed with Escape", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram();
    appState({ settings: { hasCompletedSetup: false } });
    renderWithKit(<SettingsDialog />);
    act(() => useAppStore.getState().showSettings(true));
    await screen.findByRole("dialog");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(bridge!.named("update_settings")).toHaveLength(1));
    expect(bridge!.named("update_settings")[0].args).toMatchObject({ settings: { hasCompletedSetup: true } });
    expect(useAppStore.getState().settings.hasCompletedSetup).toBe(true);
  });

  it("stores a shortcut recorded on the Shortcuts tab with the other one kept", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram({ accessibility_status: () => "denied" });
    appState({ settings: { nativeLanguage: "ja" } });
    renderWithKit(<SettingsDialog />);
    act(() => useAppStore.getState().showSettings(true, "shortcuts"));
    await screen.findByRole("dialog");
    expect(screen.getByText("Show the selected text in Japanese")).toBeInTheDocument();
    // Without X11 (no selection access) the tab says the shortcuts cannot work.
    expect(await screen.findByText(/need an X11 session/)).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: /Open or hide this window/ }));
    await user.keyboard("{Control>}{Alt>}k{/Alt}{/Control}");
    await waitFor(() => expect(bridge!.named("update_settings")).toHaveLength(1));
    expect(bridge!.named("update_settings")[0].args).toMatchObject({
      settings: { shortcuts: { toggleWindow: "Control+Alt+KeyK", showSelection: "Control+Alt+N" } },
    });
    expect(screen.getByRole("button", { name: /Open or hide this window/ })).toHaveTextContent("CtrlAltK");
    // The dialog stayed open: Escape while recording belongs to the recorder.
    await user.click(screen.getByRole("button", { name: /Show the selected text/ }));
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(bridge!.named("pause_shortcuts").map((call) => call.args.paused)).toEqual([true, false, true, false]);
  });

  it("says nothing about X11 when the selection can be read", async () => {
    bridge = fakeProgram({ accessibility_status: () => "granted" });
    appState();
    renderWithKit(<SettingsDialog />);
    act(() => useAppStore.getState().showSettings(true, "shortcuts"));
    await screen.findByRole("dialog");
    await waitFor(() => expect(bridge!.named("accessibility_status")).toHaveLength(1));
    expect(screen.queryByText(/X11/)).toBeNull();
    expect(screen.queryByText("Accessibility access")).toBeNull();
  });

  it("on the Account page, says that a saved sign-in could not be checked, and Try again asks anew", async () => {
    const user = userEvent.setup();
    const unreachable = { code: "server_unreachable", detail: "Connection refused" };
    let reachable = false;
    bridge = fakeProgram({
      account_status: () => {
        if (!reachable) throw unreachable;
        return sampleAccount;
      },
    });
    appState({ account: undefined, accountFailure: unreachable, serviceReady: true });
    renderWithKit(<SettingsDialog />);
    act(() => useAppStore.getState().showSettings(true, "account"));
    await screen.findByRole("dialog");
    const page = () => document.querySelector("[data-settings-page=account]");
    expect(await screen.findByText("Could not reach Kavo. Check your network or proxy settings.")).toBeInTheDocument();
    expect(page()).not.toHaveTextContent(/Connection refused/);
    expect(page()).not.toHaveTextContent(/Sign in|Not signed in/);
    reachable = true;
    await user.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText(sampleAccount.email)).toBeInTheDocument();
  });

  it("says that a change was not saved, with the switch back where it was", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram({
      update_settings: () => {
        throw { code: "settings_not_saved", detail: "No space left on device" };
      },
    });
    appState();
    renderWithKit(<SettingsDialog />);
    act(() => useAppStore.getState().showSettings(true, "general"));
    await screen.findByRole("dialog");
    const toggle = screen.getByRole("switch", { name: /Show replies from Claude Code and Codex automatically/ });
    await user.click(toggle);
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Your settings could not be saved, so the change was undone. (No space left on device)",
    );
    expect(toggle).not.toBeChecked();
  });
});
