import { act, cleanup, render as plainRender, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initialAppState, useAppStore } from "../stores/app";
import { installFakeBridge, sampleSettings } from "../test/fakeBridge";
import { TooltipProvider } from "../ui";
import { ShortcutRecorder } from "./ShortcutRecorder";

const render = (ui: React.ReactElement) => plainRender(ui, { wrapper: TooltipProvider });

let bridge: ReturnType<typeof installFakeBridge>;
let stored: string[];

function Recorder({ initial }: { initial: string }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <ShortcutRecorder
        value={value}
        onChange={(next) => {
          stored.push(next);
          setValue(next);
        }}
      />
      <button type="button">elsewhere</button>
    </>
  );
}

const recorder = () => screen.getAllByRole("button")[0];
const caps = () => Array.from(recorder().querySelectorAll("kbd"), (kbd) => kbd.textContent).join(" ");
const pauses = () => bridge.named("pause_shortcuts").map((call) => call.args.paused);

beforeEach(() => {
  stored = [];
  useAppStore.setState({ ...initialAppState, ready: true, platform: "linux", settings: sampleSettings });
  bridge = installFakeBridge({ pause_shortcuts: () => null });
});

afterEach(() => {
  cleanup();
  bridge.remove();
});

describe("ShortcutRecorder", () => {
  it.each([
    ["Control+Alt+K", "{Control>}{Alt>}k{/Alt}{/Control}", ["Control+Alt+KeyK"], "Ctrl Alt K"],
    ["every modifier", "{Control>}{Alt>}{Shift>}{Meta>}k{/Meta}{/Shift}{/Alt}{/Control}", ["Control+Alt+Shift+Super+KeyK"], "Ctrl Alt Shift Super K"],
    ["K alone", "k", [], "Ctrl Alt C"],
    ["Shift+K", "{Shift>}k{/Shift}", [], "Ctrl Alt C"],
    ["Control alone", "{Control}", [], "Ctrl Alt C"],
    ["Escape", "{Escape}", [], "Ctrl Alt C"],
  ])("%s while recording", async (_, keys, expected, shown) => {
    const user = userEvent.setup();
    render(<Recorder initial="Control+Alt+C" />);
    expect(caps()).toBe("Ctrl Alt C");
    await user.click(recorder());
    expect(recorder()).toHaveTextContent("Type a shortcut…");
    await user.keyboard(keys);
    expect(stored).toEqual(expected);
    if (expected.length > 0 || keys === "{Escape}") {
      // Recording ended: the caps are back and the shortcuts run again.
      expect(caps()).toBe(shown);
      expect(pauses()).toEqual([true, false]);
    } else {
      expect(recorder()).toHaveTextContent("Type a shortcut…");
      expect(pauses()).toEqual([true]);
    }
  });

  it("keeps a key press from the window's own keys while recording", async () => {
    const user = userEvent.setup();
    render(<Recorder initial="" />);
    let reached = 0;
    const count = () => reached++;
    window.addEventListener("keydown", count);
    await user.click(recorder());
    await user.keyboard("{Control>}n{/Control}");
    window.removeEventListener("keydown", count);
    expect(reached).toBe(0);
    expect(stored).toEqual(["Control+KeyN"]);
  });

  it("resumes the shortcuts when the focus leaves, and when it goes away", async () => {
    const user = userEvent.setup();
    const { unmount } = render(<Recorder initial="Control+Alt+C" />);
    await user.click(recorder());
    // Tab is a key press like any other while recording; a click moves the focus.
    await user.click(screen.getByRole("button", { name: "elsewhere" }));
    expect(pauses()).toEqual([true, false]);
    expect(caps()).toBe("Ctrl Alt C");

    await user.click(recorder());
    unmount();
    expect(pauses()).toEqual([true, false, true, false]);
  });

  it("shows None without a shortcut and removes one", async () => {
    const user = userEvent.setup();
    render(<Recorder initial="Control+Alt+KeyC" />);
    expect(caps()).toBe("Ctrl Alt C");
    await user.click(screen.getByRole("button", { name: "Remove shortcut" }));
    expect(stored).toEqual([""]);
    expect(recorder()).toHaveTextContent("None");
    expect(screen.queryByRole("button", { name: "Remove shortcut" })).toBeNull();
  });

  it("hides the remove button while recording", async () => {
    const user = userEvent.setup();
    render(<Recorder initial="Control+Alt+C" />);
    await user.click(recorder());
    expect(screen.queryByRole("button", { name: "Remove shortcut" })).toBeNull();
    await act(async () => {});
  });
});
