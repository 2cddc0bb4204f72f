// The download's percentage from the install's last progress message.
import type { UpdateProgress } from "../backend/types";

// null while the size is unknown (no message yet, no length, or installing).
export function downloadPercent(progress: UpdateProgress | null): number | null {
  if (!progress || progress.kind !== "downloading" || !progress.total) return null;
  return Math.min(100, Math.round((progress.received / progress.total) * 100));
}
