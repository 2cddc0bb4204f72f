import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import type { installFakeBridge } from "../test/fakeBridge";
import { ServiceTab } from "./ServiceTab";
import { appState, fakeProgram, renderWithKit, tearDown } from "./testing";

let bridge: ReturnType<typeof installFakeBridge>;
afterEach(() => tearDown(bridge));

describe("ServiceTab", () => {
  it("saves an address trimmed when the field is left, and only when it changed", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram();
    appState({ devBuild: true, settings: { provider: "custom", serviceUrl: "https://a/v1/chat/completions" } });
    renderWithKit(<ServiceTab />);
    const address = screen.getByLabelText("Address");
    await user.click(address);
    await user.tab();
    expect(bridge.named("update_settings")).toHaveLength(0);
    await user.clear(address);
    await user.type(address, "  https://b/v1/chat/completions  {Enter}");
    await waitFor(() => expect(bridge.named("update_settings")).toHaveLength(1));
    expect(bridge.named("update_settings")[0].args).toMatchObject({ settings: { serviceUrl: "https://b/v1/chat/completions" } });
  });

  it("shows the credential store's text when a key cannot be saved", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram({
      set_api_key: () => {
        throw { code: "credential_store", detail: "no keyring" };
      },
    });
    appState({ devBuild: true, settings: { provider: "claude" } });
    renderWithKit(<ServiceTab />);
    expect(screen.getByText("No key saved yet.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    await user.type(screen.getByLabelText("API key"), "sk-ant-1");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("The system's credential store could not be reached.")).toBeInTheDocument();
    expect(screen.getByLabelText("API key")).toHaveValue("sk-ant-1");
  });

  it("tests the service with a sample sentence", async () => {
    const user = userEvent.setup();
    bridge = fakeProgram({ translate: () => "[en→ko] Hello!" });
    appState({ devBuild: true, settings: { provider: "hosted" } });
    renderWithKit(<ServiceTab />);
    expect(screen.getByText("Try a sample sentence")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Test" }));
    expect(await screen.findByText("[en→ko] Hello!")).toBeInTheDocument();
    expect(bridge.named("translate")[0].args).toMatchObject({
      id: "settings-test",
      text: "Hello! The translation is working.",
      role: "ai",
      context: [],
    });
  });
});
