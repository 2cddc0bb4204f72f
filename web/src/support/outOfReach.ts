// A failure that only the service's return mends: it could not be reached.
import type { CommandError } from "../backend";

const OUT_OF_REACH = new Set(["server_unreachable", "network"]);

// While the service is out of reach, the chat asks this often, so that it is
// back as soon as the service answers.
export const SUPPORT_RETRY = 3_000;

export function isOutOfReach(error: CommandError | null | undefined): boolean {
  return !!error && OUT_OF_REACH.has(error.code);
}
