// The open chat's copy of the thread: read at once, every 20 seconds and at
// every "support-unread" event, and marked read when replies were unread.
// A read that finds the service out of reach puts the chat out of reach; it
// then asks every few seconds, and when the window comes back online or into
// focus, until the service answers.
import { useCallback, useEffect, useRef, useState } from "react";
import { backend, onSupportUnread, toCommandError, type CommandError } from "../backend";
import type { SupportThread } from "../backend/types";
import { useAppStore } from "../stores/app";
import { useSupportStore } from "../stores/support";
import { isOutOfReach, SUPPORT_RETRY } from "./outOfReach";

export const SUPPORT_POLL = 20_000;

export function useSupportThread() {
  const [thread, setThread] = useState<SupportThread | null>(null);
  const [error, setError] = useState<CommandError | null>(null);
  const [outOfReach, setOutOfReach] = useState<CommandError | null>(null);
  const open = useRef(true);

  const show = useCallback((answer: SupportThread) => {
    if (!open.current) return;
    setThread(answer);
    setError(null);
    setOutOfReach(null);
  }, []);

  const fail = useCallback((failure: unknown) => {
    if (open.current) setError(toCommandError(failure));
  }, []);

  const read = useCallback(async () => {
    try {
      show(await backend.supportThread(useAppStore.getState().interfaceLanguage));
    } catch (failure) {
      fail(failure);
      // A service that answers, if only with an error, is in reach again.
      const error = toCommandError(failure);
      if (open.current) setOutOfReach(isOutOfReach(error) ? error : null);
      return;
    }
    if (!open.current || useSupportStore.getState().unread <= 0) return;
    try {
      await backend.supportRead();
      useSupportStore.getState().setUnread(0);
    } catch {
      // The count stays; the next read marks it again.
    }
  }, [show, fail]);

  useEffect(() => {
    open.current = true;
    void read();
    const poll = setInterval(() => void read(), SUPPORT_POLL);
    let stopListening: (() => void) | null = null;
    const listening = onSupportUnread(() => void read()).then(
      (unlisten) => {
        if (open.current) stopListening = unlisten;
        else unlisten();
      },
      () => {},
    );
    void listening;
    return () => {
      open.current = false;
      clearInterval(poll);
      stopListening?.();
    };
  }, [read]);

  const away = outOfReach !== null;
  useEffect(() => {
    if (!away) return;
    const again = () => void read();
    const retry = setInterval(again, SUPPORT_RETRY);
    window.addEventListener("online", again);
    window.addEventListener("focus", again);
    return () => {
      clearInterval(retry);
      window.removeEventListener("online", again);
      window.removeEventListener("focus", again);
    };
  }, [away, read]);

  return { thread, error, outOfReach, read, show, fail, clearError: () => setError(null) };
}
