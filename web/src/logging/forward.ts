// Sends the page's console errors and warnings, uncaught errors and unhandled
// rejections to the program's log. One forward at a time: what comes while
// one is in flight reaches the console only, so a failing log cannot feed
// itself.
import type { LogLevel } from "../backend/types";
import { logMessage } from "./message";

export type WriteLog = (level: LogLevel, message: string) => Promise<unknown>;

export function installLogForwarding(writeLog: WriteLog, target: Window = window, out: Console = console): () => void {
  let inFlight = false;

  const forward = (level: LogLevel, message: string) => {
    if (inFlight) return;
    inFlight = true;
    let sent: Promise<unknown>;
    try {
      sent = writeLog(level, message);
    } catch {
      inFlight = false;
      return;
    }
    Promise.resolve(sent)
      .catch(() => {})
      .finally(() => {
        inFlight = false;
      });
  };

  const originalError = out.error;
  const originalWarn = out.warn;
  out.error = (...args: unknown[]) => {
    originalError.apply(out, args);
    forward("error", logMessage(args));
  };
  out.warn = (...args: unknown[]) => {
    originalWarn.apply(out, args);
    forward("warn", logMessage(args));
  };

  const onError = (event: ErrorEvent) => {
    const message = event.error instanceof Error ? event.error.message : event.message;
    forward("error", `Uncaught ${message} ${event.filename}:${event.lineno}`);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    forward("error", `Unhandled rejection ${logMessage([event.reason])}`);
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);

  return () => {
    out.error = originalError;
    out.warn = originalWarn;
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
