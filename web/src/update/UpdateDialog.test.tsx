import { act, configure, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UpdateInfo, UpdateProgress } from "../backend/types";
import { useAppStore } from "../stores/app";
import { initialUpdateState, useUpdateStore } from "../stores/update";
import { LATER_KEY } from "../stores/updateLater";
import { WEBSITE_URL } from "../settings/website";
import { installFakeBridge } from "../test/fakeBridge";
import { TooltipProvider } from "../ui";
import { UpdateDialog } from "./UpdateDialog";

// Radix and the first render are slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 5_000 });

const optional: UpdateInfo = { version: "1.2.0", notes: "  Faster start.\nFewer bugs.  ", mandatory: false, installable: true };
const mandatory: UpdateInfo = { version: "2.0.0", notes: "", mandatory: true, installable: true };

function open(available: UpdateInfo) {
  useUpdateStore.setState({ ...initialUpdateState, available, promptOpen: true });
  render(
    <TooltipProvider>
      <UpdateDialog />
    </TooltipProvider>,
  );
}

const pressEscape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
// Radix counts a pointer down outside the dialog's content as a dismissal.
const clickOutside = () => {
  fireEvent.pointerDown(document.body);
  fireEvent.mouseDown(document.body);
  fireEvent.click(document.body);
};

beforeEach(() => {
  useAppStore.setState({ version: "0.1.1", interfaceLanguage: "en" });
  window.localStorage.clear();
});
afterEach(() => {
  vi.restoreAllMocks();
  delete window.kavoBridge;
});

describe("an optional update", () => {
  it("shows its version, the running one and the trimmed notes", () => {
    open(optional);
    expect(screen.getByRole("dialog", { name: "Kavo 1.2.0 is available" })).toBeInTheDocument();
    expect(screen.getByText("You have 0.1.1.")).toBeInTheDocument();
    expect(screen.getByText("What's new")).toBeInTheDocument();
    expect(screen.getByText((_, element) => element?.textContent === "Faster start.\nFewer bugs.")).toBeInTheDocument();
  });

  it("Escape counts as Later and stores the put-off for its version", () => {
    open(optional);
    pressEscape();
    expect(useUpdateStore.getState().promptOpen).toBe(false);
    expect(JSON.parse(window.localStorage.getItem(LATER_KEY)!)).toMatchObject({ version: "1.2.0" });
  });

  it("the close button counts as Later too", () => {
    open(optional);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(useUpdateStore.getState().promptOpen).toBe(false);
    expect(window.localStorage.getItem(LATER_KEY)).not.toBeNull();
  });
});

describe("a mandatory update", () => {
  it("has no Later and no close button, and ignores Escape and clicks outside", () => {
    open(mandatory);
    expect(screen.getByRole("dialog", { name: "Update to Kavo 2.0.0 to continue" })).toBeInTheDocument();
    expect(
      screen.getByText("This version no longer works with the Kavo service. Update to keep using the app. You have 0.1.1."),
    ).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Later" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(screen.queryByText("What's new")).toBeNull();
    pressEscape();
    clickOutside();
    expect(useUpdateStore.getState().promptOpen).toBe(true);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(window.localStorage.getItem(LATER_KEY)).toBeNull();
  });
});

describe("where the app cannot replace itself", () => {
  const manualOptional: UpdateInfo = { ...optional, installable: false };
  const manualMandatory: UpdateInfo = { ...mandatory, installable: false };
  const manualHint = "This copy of Kavo cannot update itself. Download the new version from the website.";

  it("offers the website instead of an install that would fail", async () => {
    const bridge = installFakeBridge({ open_url: () => null });
    open(manualOptional);
    expect(screen.getByText(`You have 0.1.1. ${manualHint}`)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Update now" })).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Open the website" })));
    expect(bridge.named("open_url").map((call) => call.args)).toEqual([{ url: WEBSITE_URL + "/" }]);
    expect(bridge.named("install_update")).toHaveLength(0);
    expect(useUpdateStore.getState().promptOpen).toBe(false);
    expect(JSON.parse(window.localStorage.getItem(LATER_KEY)!)).toMatchObject({ version: "1.2.0" });
  });

  it("says so in the dialog when no app could open the website, and stays open with no put-off", async () => {
    installFakeBridge({
      open_url: () => {
        throw { code: "open_failed", detail: "Operation not supported" };
      },
    });
    open(manualOptional);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Open the website" })));
    expect(screen.getByRole("alert").textContent).toBe("No app could open this address.");
    expect(useUpdateStore.getState().promptOpen).toBe(true);
    expect(window.localStorage.getItem(LATER_KEY)).toBeNull();
  });

  it("a mandatory release does not lock the window: Escape and the close button close it, with no put-off", () => {
    open(manualMandatory);
    expect(
      screen.getByText(`This version no longer works with the Kavo service. Update to keep using the app. You have 0.1.1. ${manualHint}`),
    ).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Later" })).toBeNull();
    expect(screen.getByRole("button", { name: "Open the website" })).toBeEnabled();
    pressEscape();
    expect(useUpdateStore.getState().promptOpen).toBe(false);
    act(() => useUpdateStore.getState().showPrompt());
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(useUpdateStore.getState().promptOpen).toBe(false);
    expect(window.localStorage.getItem(LATER_KEY)).toBeNull();
  });
});

describe("installing", () => {
  function installing() {
    const sent: { onProgress?: (progress: UpdateProgress) => void } = {};
    const bridge = installFakeBridge({
      install_update: (args) => {
        const channel = args.onProgress as { onmessage: (progress: UpdateProgress) => void };
        sent.onProgress = (progress) => channel.onmessage(progress);
        return new Promise(() => {});
      },
    });
    open(optional);
    fireEvent.click(screen.getByRole("button", { name: "Update now" }));
    return { bridge, progress: (step: UpdateProgress) => act(() => sent.onProgress!(step)) };
  }

  it("shows the download's progress from the channel to the end", () => {
    const { progress } = installing();
    expect(screen.getByText("Downloading…")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Update now" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Later" })).toBeDisabled();
    progress({ kind: "downloading", received: 3000, total: 4000 });
    expect(screen.getByText("Downloading… 75%")).toBeInTheDocument();
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "75");
    progress({ kind: "downloading", received: 5000, total: null });
    expect(screen.getByText("Downloading…")).toBeInTheDocument();
    progress({ kind: "installing" });
    expect(screen.getByText("Installing… Kavo will restart by itself.")).toBeInTheDocument();
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "100");
  });

  it("cannot be dismissed while it runs", () => {
    installing();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    pressEscape();
    clickOutside();
    expect(useUpdateStore.getState().promptOpen).toBe(true);
    expect(window.localStorage.getItem(LATER_KEY)).toBeNull();
  });

  it("a failed restart after the install shows its text and lets the dialog close, mandatory or not", async () => {
    installFakeBridge({
      install_update: () => {
        throw { code: "update_restart", detail: null };
      },
    });
    open(mandatory);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Update now" })));
    // Its title says what happened: no offer, no demand any more.
    expect(screen.getByRole("dialog", { name: "Kavo 2.0.0 is installed" })).toBeInTheDocument();
    expect(screen.queryByText(/available|to continue|You have/)).toBeNull();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "The update is installed, but Kavo could not restart. Quit Kavo and open it again.",
    );
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Update now" })).toBeNull();
    expect(screen.queryByText(/^Installing/)).toBeNull();
    fireEvent.click(screen.getAllByRole("button", { name: "Close" })[0]);
    expect(useUpdateStore.getState().promptOpen).toBe(false);
    act(() => useUpdateStore.getState().showPrompt());
    pressEscape();
    expect(useUpdateStore.getState().promptOpen).toBe(false);
    expect(window.localStorage.getItem(LATER_KEY)).toBeNull();
  });

  it("a failure shows its text and offers Try again", async () => {
    installFakeBridge({
      install_update: () => {
        throw { code: "update_signature", detail: null };
      },
    });
    open(optional);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Update now" })));
    expect(screen.getByRole("alert")).toHaveTextContent("The download could not be verified, so it was not installed. Try again later.");
    expect(screen.getByRole("button", { name: "Try again" })).toBeEnabled();
  });
});
