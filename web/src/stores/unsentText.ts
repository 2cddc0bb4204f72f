// What the user has typed in the message box and not sent: one text for the
// session's box and the new-session page's, kept in the page's storage until
// it is sent or cleared, since the window (and its page) is built anew each
// time it is shown.
import { create } from "zustand";

export const UNSENT_KEY = "kavo.unsentText";

type StorageOf = () => Storage;
const pageStorage: StorageOf = () => window.localStorage;

// Unavailable storage reads as nothing typed.
export function readUnsent(storage: StorageOf = pageStorage): string {
  try {
    return storage().getItem(UNSENT_KEY) ?? "";
  } catch {
    return "";
  }
}

// A failed write (storage unavailable or full) keeps the text for this page only.
export function keepUnsent(text: string, storage: StorageOf = pageStorage): void {
  try {
    if (text === "") storage().removeItem(UNSENT_KEY);
    else storage().setItem(UNSENT_KEY, text);
  } catch {
    // kept in memory only
  }
}

export interface UnsentTextStore {
  text: string;
  setText(text: string): void;
}

export const useUnsentText = create<UnsentTextStore>()((set) => ({
  text: readUnsent(),
  setText(text) {
    set({ text });
    keepUnsent(text);
  },
}));
