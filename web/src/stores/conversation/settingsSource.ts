// The settings the conversation store reads. The app store, which starts the
// conversation store, gives its own here, so that this store needs no import
// of the app store.
import type { Settings } from "../../backend/types";

let source: () => Settings = () => ({}) as Settings;

export function readSettingsFrom(read: () => Settings): void {
  source = read;
}

export function currentSettings(): Settings {
  return source();
}
