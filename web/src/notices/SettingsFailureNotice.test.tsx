import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Settings, SettingsView } from "../backend/types";
import { initialAppState, useAppStore } from "../stores/app";
import { commandError, fakeBackend } from "../test/fakeBackend";
import { SettingsFailureNotice } from "./SettingsFailureNotice";

vi.mock("../backend", async (original) => {
  const { fakeBackend } = await import("../test/fakeBackend");
  return { ...(await original<object>()), backend: fakeBackend.backend };
});

const settings = { ...initialAppState.settings, staysOnTop: false } as Settings;

beforeEach(() => {
  fakeBackend.reset();
  useAppStore.setState({ ...initialAppState, ready: true, interfaceLanguage: "en", settings });
});

describe("SettingsFailureNotice", () => {
  it("says why a change made outside the dialog went back, until dismissed", async () => {
    fakeBackend.on("updateSettings", () => {
      throw commandError("settings_not_saved", "No space left on device");
    });
    render(<SettingsFailureNotice />);
    await act(() => useAppStore.getState().update({ staysOnTop: true }));
    expect(useAppStore.getState().settings.staysOnTop).toBe(false);
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Your settings could not be saved, so the change was undone. (No space left on device)",
    );
    await userEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("leaves the failure to the dialog while it is open, and clears it once a change is saved", async () => {
    fakeBackend.on("updateSettings", () => {
      throw commandError("settings_not_saved", "");
    });
    render(<SettingsFailureNotice />);
    await act(() => useAppStore.getState().update({ staysOnTop: true }));
    act(() => useAppStore.setState({ settingsOpen: true }));
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => useAppStore.setState({ settingsOpen: false }));
    fakeBackend.on("updateSettings", (next: Settings): SettingsView => ({ interfaceLanguage: "en", hasApiKey: false, serviceReady: true, settings: next }));
    await act(() => useAppStore.getState().update({ staysOnTop: true }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
