// Busy and failure of the account forms: one action at a time by name, and
// the text of the last failure.
import { useCallback, useRef, useState } from "react";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";

export type AttemptName = "submit" | "code" | "rename" | "save";

export interface Attempt {
  busy: AttemptName | null;
  failure: string | null;
  // Runs the action unless another one is under way; answers whether it succeeded.
  run(name: AttemptName, action: () => Promise<void>): Promise<boolean>;
  clearFailure(): void;
}

export function useAttempt(): Attempt {
  const texts = useTexts();
  const [busy, setBusy] = useState<AttemptName | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  // Two presses within one render must not start two requests.
  const running = useRef(false);
  const textsRef = useRef(texts);
  textsRef.current = texts;

  const run = useCallback(async (name: AttemptName, action: () => Promise<void>) => {
    if (running.current) return false;
    running.current = true;
    setBusy(name);
    setFailure(null);
    try {
      await action();
      return true;
    } catch (error) {
      setFailure(errorText(textsRef.current, error));
      return false;
    } finally {
      running.current = false;
      setBusy(null);
    }
  }, []);

  const clearFailure = useCallback(() => setFailure(null), []);
  return { busy, failure, run, clearFailure };
}
