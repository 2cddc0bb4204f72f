// The automatic update checks run from the moment the interface is ready.
import { useEffect } from "react";
import { startUpdateChecks } from "../stores/update";

export function useUpdateChecks(ready: boolean) {
  useEffect(() => (ready ? startUpdateChecks() : undefined), [ready]);
}
