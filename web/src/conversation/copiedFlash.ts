// "Copied" in place of "Copy" for a moment after copying.
import { useCallback, useEffect, useRef, useState } from "react";

export const COPIED_FLASH = 1600;

export function useCopiedFlash(): [boolean, () => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = useCallback(() => {
    clearTimeout(timer.current);
    setCopied(true);
    timer.current = setTimeout(() => setCopied(false), COPIED_FLASH);
  }, []);
  return [copied, flash];
}
