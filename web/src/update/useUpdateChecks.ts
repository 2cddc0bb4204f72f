// The automatic update checks run from the moment the interface is ready,
// in a build that has an update address to check.
import { useEffect } from "react";
import { useAppStore } from "../stores/app";
import { startUpdateChecks } from "../stores/update";

export function useUpdateChecks(ready: boolean) {
  const checks = useAppStore((s) => s.checksForUpdates);
  useEffect(() => (ready && checks ? startUpdateChecks() : undefined), [ready, checks]);
}
