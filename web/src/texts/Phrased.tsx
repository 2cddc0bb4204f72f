// Japanese, which has no spaces, breaks lines only between phrases in narrow
// boxes; the engine would break inside words ("セッショ／ン"). The element
// that holds it carries PHRASED_CLASS.
import { Fragment } from "react";
import { japanesePhrases } from "./japanesePhrases";

export const PHRASED_CLASS = "break-keep wrap-break-word";

export function Phrased({ text }: { text: string }) {
  return japanesePhrases(text).map((phrase, i) => (
    <Fragment key={i}>
      {i > 0 && <wbr />}
      {phrase}
    </Fragment>
  ));
}
