// Where the program writes its log, as it told the page before the page's
// own code ran; null when it writes none, or when the page runs elsewhere.
declare global {
  interface Window {
    kavoLogFile?: string | null;
  }
}

export function programLogFile(): string | null {
  return typeof window.kavoLogFile === "string" && window.kavoLogFile !== "" ? window.kavoLogFile : null;
}
