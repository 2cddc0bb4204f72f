// Accelerator texts of the global shortcuts, as the recorder writes them and
// as their key caps read: "Control+Alt+KeyK" shows "Ctrl", "Alt", "K".
import shortcutKeys from "./shortcutKeys.json";

// The physical keys a shortcut may end in: exactly those the program's
// shortcut parser registers, so nothing is stored that would never fire.
const recordable = new Set<string>(shortcutKeys.codes);

export interface KeyPress {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

// The accelerator for a key press, or null when the press makes none: a
// modifier alone, no Control, Alt or Super held, or a key the parser lacks.
export function acceleratorFor(press: KeyPress): string | null {
  if (!press.ctrlKey && !press.altKey && !press.metaKey) return null;
  if (!recordable.has(press.code)) return null;
  const parts: string[] = [];
  if (press.ctrlKey) parts.push("Control");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  if (press.metaKey) parts.push("Super");
  parts.push(press.code);
  return parts.join("+");
}

const macCaps: Record<string, string> = { Control: "⌃", Alt: "⌥", Shift: "⇧", Super: "⌘" };
const otherCaps: Record<string, string> = { Control: "Ctrl", Alt: "Alt", Shift: "Shift", Super: "Super" };

// One cap per part; "KeyC" and a hand-written "C" both read "C".
export function keyCaps(accelerator: string, platform: string): string[] {
  if (!accelerator) return [];
  const modifiers = platform === "macos" ? macCaps : otherCaps;
  return accelerator.split("+").map((part) => {
    if (Object.hasOwn(modifiers, part)) return modifiers[part];
    return part.replace(/^(Key|Digit)/, "").replace(/^Arrow/, "");
  });
}
