import { describe, expect, it } from "vitest";
import { acceleratorFor, keyCaps, type KeyPress } from "./accelerator";

const press = (code: string, held: string[] = []): KeyPress => ({
  code,
  ctrlKey: held.includes("ctrl"),
  altKey: held.includes("alt"),
  shiftKey: held.includes("shift"),
  metaKey: held.includes("meta"),
});

describe("acceleratorFor", () => {
  it.each([
    [press("KeyK", ["ctrl", "alt"]), "Control+Alt+KeyK"],
    [press("KeyK", ["meta", "shift", "alt", "ctrl"]), "Control+Alt+Shift+Super+KeyK"],
    [press("Digit1", ["alt"]), "Alt+Digit1"],
    [press("ArrowUp", ["ctrl", "shift"]), "Control+Shift+ArrowUp"],
    [press("F5", ["meta"]), "Super+F5"],
    [press("Space", ["ctrl"]), "Control+Space"],
    [press("Backquote", ["ctrl"]), "Control+Backquote"],
  ])("records %o as %s", (key, expected) => {
    expect(acceleratorFor(key)).toBe(expected);
  });

  it.each([
    ["a key alone", press("KeyK")],
    ["Shift alone held", press("KeyK", ["shift"])],
    ["a modifier pressed by itself", press("ControlLeft", ["ctrl"])],
    ["Alt pressed by itself", press("AltLeft", ["alt"])],
    ["a key the program cannot grab", press("IntlBackslash", ["ctrl", "alt"])],
    ["Caps Lock", press("CapsLock", ["ctrl"])],
  ])("records nothing for %s", (_, key) => {
    expect(acceleratorFor(key)).toBeNull();
  });
});

describe("keyCaps", () => {
  it.each([
    ["Control+Alt+KeyK", "linux", ["Ctrl", "Alt", "K"]],
    ["Control+Alt+C", "linux", ["Ctrl", "Alt", "C"]],
    ["Control+Alt+Shift+Super+KeyK", "linux", ["Ctrl", "Alt", "Shift", "Super", "K"]],
    ["Alt+Digit1", "linux", ["Alt", "1"]],
    ["Control+ArrowUp", "linux", ["Ctrl", "Up"]],
    ["Super+F5", "linux", ["Super", "F5"]],
    ["Control+Alt+KeyK", "macos", ["⌃", "⌥", "K"]],
    ["", "linux", []],
  ])("%s on %s reads %j", (accelerator, platform, caps) => {
    expect(keyCaps(accelerator, platform)).toEqual(caps);
  });
});
