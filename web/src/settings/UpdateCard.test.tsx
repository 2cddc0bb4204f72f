import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initialSupportState, useSupportStore } from "../stores/support";
import { initialUpdateState, useUpdateStore, type UpdateState } from "../stores/update";
import type { installFakeBridge } from "../test/fakeBridge";
import { AboutTab } from "./AboutTab";
import { appState, fakeProgram, renderWithKit, tearDown } from "./testing";

let bridge: ReturnType<typeof installFakeBridge> | undefined;
beforeEach(() => {
  useUpdateStore.setState(initialUpdateState);
  useSupportStore.setState(initialSupportState);
});
afterEach(() => tearDown(bridge));

const card = () => document.querySelector("[data-update-card]")!;

describe("the About tab's update card", () => {
  it.each<[string, Partial<UpdateState>, string | null, string]>([
    ["nothing known", {}, null, "Check for updates"],
    ["checking", { phase: { kind: "checking" } }, "Checking…", "Check for updates"],
    ["a failed manual check", { phase: { kind: "failed", error: { code: "update_network", detail: null } } }, "Could not reach the update server. Check your connection and try again.", "Check for updates"],
    ["an update", { available: { version: "0.2.0", notes: "", mandatory: false, installable: true } }, "Version 0.2.0 is available", "Update…"],
    ["nothing newer after a manual check", { upToDate: true }, "You have the latest version.", "Check for updates"],
    [
      "the update installed, only its restart failed",
      { available: { version: "0.2.0", notes: "", mandatory: false, installable: true }, phase: { kind: "restartFailed", error: { code: "update_restart", detail: null } } },
      "The update is installed, but Kavo could not restart. Quit Kavo and open it again.",
      "Check for updates",
    ],
  ])("%s", (_, state, status, action) => {
    bridge = fakeProgram();
    appState({ version: "0.1.1" });
    act(() => useUpdateStore.setState(state));
    renderWithKit(<AboutTab />);
    expect(card()).toHaveTextContent("Kavo");
    expect(card()).toHaveTextContent("Version 0.1.1");
    if (status) expect(card()).toHaveTextContent(status);
    expect(screen.getByRole("button", { name: action })).toBeInTheDocument();
    if (state.phase?.kind === "checking" || state.phase?.kind === "restartFailed")
      expect(screen.getByRole("button", { name: action })).toBeDisabled();
    if (state.phase?.kind === "restartFailed") expect(card()).not.toHaveTextContent("is available");
  });

  it("checks by hand, and opens the update dialog when one is there", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram({ check_for_update: () => ({ version: "0.2.0", notes: "", mandatory: false, installable: true }) });
    appState({ interfaceLanguage: "en" });
    renderWithKit(<AboutTab />);
    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Update…" })).toBeInTheDocument());
    expect(bridge.named("check_for_update").map((call) => call.args)).toEqual([{ language: "en" }]);
    act(() => useUpdateStore.setState({ promptOpen: false }));
    await user.click(screen.getByRole("button", { name: "Update…" }));
    expect(useUpdateStore.getState().promptOpen).toBe(true);
  });

  it("in a build without updates, Check for updates says so, as a fact rather than a failure", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram({
      check_for_update: () => {
        throw { code: "updates_unavailable", detail: null };
      },
    });
    appState({ interfaceLanguage: "en" });
    renderWithKit(<AboutTab />);
    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    const status = await screen.findByText("Updates are not available in this build.");
    expect(status.textContent).toBe("Updates are not available in this build.");
    expect(status).not.toHaveClass("text-danger");
  });

  it("opens the support dialog from Help & support", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram();
    appState();
    renderWithKit(<AboutTab />);
    await user.click(screen.getByRole("button", { name: /^Help & support/ }));
    expect(useSupportStore.getState().open).toBe(true);
  });
});
