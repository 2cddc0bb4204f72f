// Opening an address in the user's browser from where the user clicked: when
// no app could open it, that place says so (LinkFailure) for a while, or
// until the next try from there.
import { useCallback, useEffect, useRef, useState } from "react";
import { backend } from "../backend";
import { toCommandError, type CommandError } from "../backend/errors";

export const LINK_FAILURE_SHOWN = 8000;

export function useOpenLink(): {
  failure: CommandError | null;
  // Opens `url`; true when an app took it.
  open: (url: string) => Promise<boolean>;
  // The same for an opening of the caller's own (a store's action).
  attempt: (opening: () => Promise<unknown>) => Promise<boolean>;
} {
  const [failure, setFailure] = useState<CommandError | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const attempt = useCallback(async (opening: () => Promise<unknown>) => {
    clearTimeout(timer.current);
    setFailure(null);
    try {
      await opening();
      return true;
    } catch (error) {
      console.warn("Could not open the address", error);
      setFailure(toCommandError(error));
      timer.current = setTimeout(() => setFailure(null), LINK_FAILURE_SHOWN);
      return false;
    }
  }, []);
  const open = useCallback((url: string) => attempt(() => backend.openUrl(url)), [attempt]);
  return { failure, open, attempt };
}
