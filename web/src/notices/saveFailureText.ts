// What the window says while conversations cannot be saved: the cause the
// user can mend, then that the changes are kept until they can be written.
import type { SaveState } from "../backend";
import { joinSentences } from "../texts/sentences";
import type { Texts } from "../texts/tables";

export function saveFailureText(t: Texts, state: SaveState): string {
  const cause =
    state.reason === "full"
      ? t.unsaved.full
      : state.reason === "read_only"
        ? t.unsaved.readOnly
        : state.reason === "permission"
          ? t.unsaved.permission
          : t.unsaved.other;
  return joinSentences([cause, t.unsaved.kept]);
}
