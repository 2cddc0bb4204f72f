// The window's own keys: Ctrl (or Command) with N, O or ",", and neither
// Shift nor Alt. Every other key passes to the page.
export type WindowShortcut = "newSession" | "toggleOriginals" | "openSettings";

type Keys = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

export function windowShortcut(event: Keys): WindowShortcut | null {
  if (!(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey) return null;
  switch (event.key.toLowerCase()) {
    case "n":
      return "newSession";
    case "o":
      return "toggleOriginals";
    case ",":
      return "openSettings";
    default:
      return null;
  }
}
